// The mount a data folder lies on, read from a mount table, and whether it keeps locks between PCs.
#include "TestRunner.h"

#include "platform/Paths.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// As /proc/self/mounts lists them: blanks in names written as \040, a later mount over an earlier.
const QString kTable = uR"(sysfs /sys sysfs rw,nosuid,nodev,noexec,relatime 0 0
/dev/sda1 / ext4 rw,relatime 0 0
//nas/library /mnt/library cifs rw,relatime,vers=3.0,cache=strict,username=lib,uid=1000,nobrl,actimeo=1 0 0
tmpfs /mnt/library/cache tmpfs rw,relatime 0 0
//nas/school\040books /mnt/school\040library cifs rw,relatime,vers=3.0,cache=strict,uid=1000 0 0
//nas/tab /mnt/a\011b\134c cifs rw,nobrl 0 0
nas:/export/kodex /mnt/kodex nfs rw,relatime,vers=3,nolock,proto=tcp 0 0
/dev/sdb1 /mnt/kodex2 ext4 rw,relatime 0 0
nas:/export/k3 /mnt/k3 nfs rw,relatime,vers=3,proto=tcp,local_lock=all 0 0
nas:/export/k4 /mnt/k4/ nfs4 rw,relatime,vers=4.2,local_lock=none 0 0
//nas/old /mnt/over cifs rw,nobrl 0 0
//nas/new /mnt/over cifs rw,vers=3.0 0 0
)"_s;

} // namespace

class TestMounts : public QObject
{
    Q_OBJECT
private slots:
    void mountOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("point");
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("dropsLocks");
        // "nobrl" turns off byte-range locks on a CIFS mount, so this mount drops locks.
        QTest::newRow("SMB with nobrl") << u"/mnt/library/Kodex"_s << u"/mnt/library"_s << u"cifs"_s << true;
        QTest::newRow("the mount point itself") << u"/mnt/library"_s << u"/mnt/library"_s << u"cifs"_s << true;
        // The longest listed point that holds the path wins: the tmpfs at /mnt/library/cache is
        // chosen over the cifs mount above it.
        QTest::newRow("a mount inside another") << u"/mnt/library/cache/Kodex"_s << u"/mnt/library/cache"_s
                                                << u"tmpfs"_s << false;
        // A point must end at a path separator of the path: /mnt/libraryX is not inside
        // /mnt/library, so only the root mount matches.
        QTest::newRow("a name only beginning alike") << u"/mnt/libraryX/Kodex"_s << u"/"_s << u"ext4"_s << false;
        // The table writes the blank as \040; the point returned is decoded. This mount has no
        // nobrl, so it keeps locks.
        QTest::newRow("blank in the mount point") << u"/mnt/school library/Kodex"_s << u"/mnt/school library"_s
                                                  << u"cifs"_s << false;
        // \011 and \134 in the table are octal escapes for a tab and a backslash, decoded the same
        // way.
        QTest::newRow("tab and backslash") << u"/mnt/a\tb\\c/Kodex"_s << u"/mnt/a\tb\\c"_s << u"cifs"_s << true;
        // "nolock" on NFS keeps locks on this PC only, so they are not shared with others.
        QTest::newRow("NFS with nolock") << u"/mnt/kodex/data"_s << u"/mnt/kodex"_s << u"nfs"_s << true;
        QTest::newRow("local disk named alike") << u"/mnt/kodex2/data"_s << u"/mnt/kodex2"_s << u"ext4"_s << false;
        // local_lock=all also keeps every lock local, which counts as dropping them.
        QTest::newRow("NFS locking on this PC only") << u"/mnt/k3/x"_s << u"/mnt/k3"_s << u"nfs"_s << true;
        // The table lists "/mnt/k4/" with a trailing slash, yet the point returned has none;
        // local_lock=none keeps locks shared.
        QTest::newRow("NFS 4, point with a slash") << u"/mnt/k4/x"_s << u"/mnt/k4"_s << u"nfs4"_s << false;
        // Two mounts on one point: the later line wins, as in a real table, so this is the cifs
        // mount without nobrl.
        QTest::newRow("the later of two mounts") << u"/mnt/over/x"_s << u"/mnt/over"_s << u"cifs"_s << false;
        QTest::newRow("the root file system") << u"/home/user/Kodex"_s << u"/"_s << u"ext4"_s << false;
    }
    void mountOf()
    {
        QFETCH(QString, path);
        QFETCH(QString, point);
        QFETCH(QString, type);
        QFETCH(bool, dropsLocks);
        // The table is passed as text, so no real mounts are read here.
        const std::optional<Paths::Mount> m = Paths::mountOf(kTable, path);
        QVERIFY(m.has_value());
        QCOMPARE(m->point, point);
        QCOMPARE(m->type, type);
        QCOMPARE(Paths::dropsLocks(*m), dropsLocks);
    }

    void noMountListed()
    {
        // An empty table gives no mount at all, and a table without a root entry gives none for a
        // path outside every point it lists.
        QVERIFY(!Paths::mountOf({}, u"/home/user/Kodex"_s).has_value());
        QVERIFY(!Paths::mountOf(u"//nas/library /mnt/library cifs rw,nobrl 0 0\n"_s, u"/home/user"_s).has_value());
    }

    void systemTableUnlessOneIsGiven()
    {
        // Until a table is set, mountTable reads this machine's own, which is expected to list the
        // root.
        QVERIFY(Paths::mountTable().contains(u" / "_s)); // this machine's own
        Paths::setMountTable(kTable);
        QCOMPARE(Paths::mountTable(), kTable);
        // Setting an empty table goes back to the machine's own.
        Paths::setMountTable({});
        QVERIFY(Paths::mountTable() != kTable);
    }
};

LBX_TEST(TestMounts);
#include "TestMounts.moc"
