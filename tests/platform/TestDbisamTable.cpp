// The reader of the previous edition's table files: field definitions, every value type as
// text, file order without deleted rows, and the files it refuses or cannot read.
#include "DbisamWriter.h"
#include "TestRunner.h"

#include "platform/DbisamTable.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace {

using Reason = Dbisam::Error::Reason;

// A file that cannot be opened reads as an empty array.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The file is truncated first; if it cannot be opened, QVERIFY marks the test failed and returns
// from this helper only.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A memo long enough to need three blocks of the .blb file.
QString longMemo() { return u"長い内容の説明。"_s.repeated(70); }

// One field of each type and three rows, the middle one deleted.
DbisamWriter everyType()
{
    // The order of fields fixes the indexes 0 to 10 that the value rows below use.
    DbisamWriter w;
    w.addField(u"Name"_s, DbisamWriter::String, 24);
    w.addField(u"Small"_s, DbisamWriter::SmallInt);
    w.addField(u"Number"_s, DbisamWriter::Integer);
    w.addField(u"Serial"_s, DbisamWriter::AutoInc);
    w.addField(u"Ratio"_s, DbisamWriter::Float);
    w.addField(u"Price"_s, DbisamWriter::Currency);
    w.addField(u"Flag"_s, DbisamWriter::Boolean);
    w.addField(u"Day"_s, DbisamWriter::Date);
    w.addField(u"At"_s, DbisamWriter::Timestamp);
    w.addField(u"Clock"_s, DbisamWriter::Time);
    w.addField(u"Note"_s, DbisamWriter::Memo);
    w.addRow({u"図書室"_s, -12, 1234567, 1, 913.6, 1500.0, true, QDate(2024, 4, 4),
              QDateTime(QDate(2024, 4, 4), QTime(9, 5, 30)), QTime(9, 5, 30), u"短いメモ"_s});
    // The second argument marks this row deleted; it is written to the file but must never be read
    // back.
    w.addRow({u"消した行"_s, 1, 2, 2, 0.5, 1.0, false, QDate(2000, 1, 1), QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
              QTime(0, 0), u"消した"_s},
             true);
    // The third row holds a NULL name, the largest small integer, a date at the end of a year, a
    // timestamp at midnight and the memo of three blocks.
    w.addRow({QVariant(), 32767, -2147483647, 3, 0.25, 0.0, false, QDate(1999, 12, 31),
              QDateTime(QDate(2023, 3, 31), QTime(0, 0)), QTime(23, 59, 59), longMemo()});
    return w;
}

} // namespace

class TestDbisamTable : public QObject
{
    Q_OBJECT
private slots:
    void definitions()
    {
        QTemporaryDir dir;
        everyType().save(dir.path(), u"Every"_s);
        Dbisam::Table t(dir.filePath(u"Every.dat"_s));
        QCOMPARE(t.name(), u"Every"_s);
        // Eleven fields as added in everyType, and two live rows of the three written.
        QCOMPARE(t.fieldCount(), 11);
        QCOMPARE(t.fieldNames(), (QStringList{u"Name"_s, u"Small"_s, u"Number"_s, u"Serial"_s, u"Ratio"_s, u"Price"_s,
                                              u"Flag"_s, u"Day"_s, u"At"_s, u"Clock"_s, u"Note"_s}));
        QCOMPARE(t.recordCount(), 2); // the deleted row is not counted
        QCOMPARE(t.fields().at(0).length, 24);
    }

    void valuesAsText_data()
    {
        // record counts live rows from 1, so record 2 is the third row written, the deleted one
        // being skipped.
        QTest::addColumn<int>("record");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("null");
        QTest::newRow("CP932 string") << 1 << 0 << u"図書室"_s << false;
        QTest::newRow("NULL string") << 2 << 0 << QString() << true;
        QTest::newRow("small integer") << 1 << 1 << u"-12"_s << false;
        QTest::newRow("small integer, largest") << 2 << 1 << u"32767"_s << false;
        QTest::newRow("integer") << 1 << 2 << u"1234567"_s << false;
        QTest::newRow("integer, negative") << 2 << 2 << u"-2147483647"_s << false;
        QTest::newRow("auto-increment") << 2 << 3 << u"3"_s << false;
        QTest::newRow("double") << 1 << 4 << u"913.6"_s << false;
        QTest::newRow("double, fraction") << 2 << 4 << u"0.25"_s << false;
        // A currency of 1500.0 comes out with no decimal part.
        QTest::newRow("currency") << 1 << 5 << u"1500"_s << false;
        QTest::newRow("boolean true") << 1 << 6 << u"True"_s << false;
        QTest::newRow("boolean false") << 2 << 6 << u"False"_s << false;
        QTest::newRow("date") << 1 << 7 << u"2024/04/04"_s << false;
        QTest::newRow("date, end of year") << 2 << 7 << u"1999/12/31"_s << false;
        QTest::newRow("timestamp") << 1 << 8 << u"2024/04/04 09:05:30"_s << false;
        // A timestamp whose time is midnight comes out as its date alone.
        QTest::newRow("timestamp at midnight") << 2 << 8 << u"2023/03/31"_s << false;
        QTest::newRow("time") << 1 << 9 << u"09:05:30"_s << false;
        QTest::newRow("time, last second") << 2 << 9 << u"23:59:59"_s << false;
        QTest::newRow("memo") << 1 << 10 << u"短いメモ"_s << false;
        QTest::newRow("memo over several blocks") << 2 << 10 << longMemo() << false;
    }
    void valuesAsText()
    {
        QFETCH(int, record);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(bool, null);
        QTemporaryDir dir;
        everyType().save(dir.path(), u"Every"_s);
        Dbisam::Table t(dir.filePath(u"Every.dat"_s));
        // After record calls of next, recNo must equal record.
        for (int i = 0; i < record; ++i)
            QVERIFY(t.next());
        QCOMPARE(t.recNo(), record);
        QCOMPARE(t.isNull(field), null);
        QCOMPARE(t.asString(field), text);
    }

    void fileOrderWithoutDeletedRows()
    {
        QTemporaryDir dir;
        DbisamWriter w;
        w.addField(u"ID"_s, DbisamWriter::Integer);
        // Rows 9 and 5 are deleted, which leaves 1, 3 and 7 in the order they were written.
        for (int id : {5, 1, 9, 3, 7})
            w.addRow({id}, id == 9 || id == 5);
        w.save(dir.path(), u"Order"_s);
        Dbisam::Table t(dir.filePath(u"Order.dat"_s));
        QCOMPARE(t.recordCount(), 3);
        QStringList seen;
        while (t.next())
            seen << t.asString(0);
        QCOMPARE(seen, (QStringList{u"1"_s, u"3"_s, u"7"_s}));
        // A further next past the end stays false.
        QVERIFY(!t.next());
    }

    void emptyTable()
    {
        QTemporaryDir dir;
        DbisamWriter w;
        w.addField(u"ID"_s, DbisamWriter::Integer);
        w.save(dir.path(), u"Empty"_s);
        Dbisam::Table t(dir.filePath(u"Empty.dat"_s));
        QCOMPARE(t.recordCount(), 0);
        QVERIFY(!t.next());
    }

    // Each row is a whole .dat file's bytes and the reason its opening must give; 512 bytes of
    // header come first, then a definition of 768 bytes for each field.
    void refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("reason");
        const QByteArray good = everyType().dat();
        QTest::newRow("cut inside its header") << good.left(300) << int(Reason::Damaged);
        // This ends 100 bytes into the fifth field's definition.
        QTest::newRow("cut inside its field definitions") << good.left(512 + 768 * 4 + 100) << int(Reason::Damaged);
        QTest::newRow("empty") << QByteArray() << int(Reason::Damaged);
        QTest::newRow("not a table file") << QByteArray(4096, 'x') << int(Reason::UnknownVersion);
        // Even when shorter than the header, bytes that are not a table file give an unknown
        // version, not damage.
        QTest::newRow("short, not a table file") << QByteArray(300, 'x') << int(Reason::UnknownVersion);

        // Four bytes of the definitions changed: a field's number, another's name length, a
        // letter of a name, the high byte of a number.
        QByteArray fourBytes = good;
        fourBytes[512 + 768 * 1] = char(7);
        fourBytes[512 + 768 * 3 + 2] = char(0);
        fourBytes[512 + 768 * 5 + 4] = char(0x02);
        fourBytes[512 + 768 * 8 + 1] = char(0x40);
        QTest::newRow("four bytes damaged in the definitions") << fourBytes << int(Reason::Damaged);

        // Definitions that do not fill the row one after the other: the time field read from
        // the timestamp's place, a gap before the memo, a row longer than its fields.
        const auto offsetAt = [](int field) { return 512 + 768 * field + 0xAC; };
        QByteArray overlap = good;
        // Field 9 takes field 8's offset, so the time would be read from the timestamp's bytes.
        qToLittleEndian<quint16>(qFromLittleEndian<quint16>(good.constData() + offsetAt(8)), overlap.data() + offsetAt(9));
        QTest::newRow("a field over another") << overlap << int(Reason::Damaged);
        QByteArray gap = good;
        // Moving the memo two bytes later leaves two bytes that no field covers.
        qToLittleEndian<quint16>(qFromLittleEndian<quint16>(good.constData() + offsetAt(10)) + 2, gap.data() + offsetAt(10));
        QTest::newRow("a gap between fields") << gap << int(Reason::Damaged);
        QByteArray beyond = good;
        // An offset far past the end of any row of these fields.
        qToLittleEndian<quint16>(0x7FF0, beyond.data() + offsetAt(9));
        QTest::newRow("a field beyond the row") << beyond << int(Reason::Damaged);

        // Field definitions of another size than this layout's: the second one is not where
        // the layout expects it, and the rows do not fill the file as the header says.
        QByteArray older = good.left(512);
        // Only the first 512 bytes of each of the 11 definitions are kept, then everything after
        // the definitions follows unchanged.
        for (int i = 0; i < 11; ++i)
            older += good.mid(512 + 768 * i, 512);
        older += good.mid(512 + 768 * 11);
        QTest::newRow("older layout") << older << int(Reason::UnknownVersion);

        // A type code this reader does not know, everything else in place.
        QByteArray newer = good;
        // Field 2's type code is set to 0x0C.
        qToLittleEndian<quint16>(0x0C, newer.data() + 512 + 768 * 2 + 0xA4);
        QTest::newRow("unknown field type") << newer << int(Reason::UnknownVersion);

        // The header readable, everything after it scrambled.
        QByteArray scrambled = good;
        // Each byte after the header is XORed with a xorshift sequence, so the header still reads
        // and the reason must be Encrypted, not UnknownVersion.
        quint32 seed = 2463534242u;
        for (qsizetype i = 512; i < scrambled.size(); ++i) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            scrambled[i] = char(scrambled[i] ^ char(seed));
        }
        QTest::newRow("encrypted") << scrambled << int(Reason::Encrypted);
    }
    // The constructor itself must throw, with the expected reason and a message that is not empty.
    void refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, reason);
        QTemporaryDir dir;
        writeAll(dir.filePath(u"Bad.dat"_s), bytes);
        try {
            Dbisam::Table t(dir.filePath(u"Bad.dat"_s));
            QFAIL("the file was opened");
        } catch (const Dbisam::Error &e) {
            QCOMPARE(int(e.reason()), reason);
            QVERIFY(!e.message().isEmpty());
        }
    }

    void missingFile()
    {
        QTemporaryDir dir;
        try {
            Dbisam::Table t(dir.filePath(u"None.dat"_s));
            QFAIL("the file was opened");
        } catch (const Dbisam::Error &e) {
            // A file that is not there is Unreadable, not Damaged.
            QCOMPARE(e.reason(), Reason::Unreadable);
        }
    }

    void truncatedFile_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("readable");
        QTest::newRow("inside the last row") << 10 << 1;
        // -1 means the cut is a whole row's size, taken from the header.
        QTest::newRow("a whole row missing") << -1 << 1;
    }
    void truncatedFile()
    {
        QFETCH(int, cut);
        QFETCH(int, readable);
        QTemporaryDir dir;
        everyType().save(dir.path(), u"Every"_s);
        const QString file = dir.filePath(u"Every.dat"_s);
        QByteArray bytes = readAll(file);
        // The row size is read from the header as a little-endian 16-bit number.
        const int rowSize = qFromLittleEndian<quint16>(bytes.constData() + 0x2D);
        // Cutting from the end removes all or part of the last row written, the third one, which
        // is the second live row.
        writeAll(file, bytes.left(bytes.size() - (cut > 0 ? cut : rowSize)));
        Dbisam::Table t(file);
        for (int i = 0; i < readable; ++i)
            QVERIFY(t.next());
        try {
            t.next();
            QFAIL("the end of the file went unnoticed");
        } catch (const Dbisam::Error &e) {
            QCOMPARE(e.reason(), Reason::Damaged);
            // recNo has already moved to the row that failed, here 2.
            QCOMPARE(t.recNo(), readable + 1);
        }
    }

    void memoFileWithOtherBlocks_data()
    {
        QTest::addColumn<int>("blockSize");
        QTest::newRow("256") << 256;
        QTest::newRow("1024") << 1024;
        QTest::newRow("64") << 64;
    }
    void memoFileWithOtherBlocks()
    {
        // Read as blocks of 512, a memo would come from another record's blocks or from the
        // file's header: the table is refused, naming the block size.
        QFETCH(int, blockSize);
        QTemporaryDir dir;
        DbisamWriter w = everyType();
        // Every size here differs from 512; the first live row's short memo is read with it.
        w.setBlobBlockSize(blockSize);
        w.save(dir.path(), u"Every"_s);
        Dbisam::Table t(dir.filePath(u"Every.dat"_s));
        QVERIFY(t.next());
        try {
            const QString memo = t.asString(10);
            QFAIL(qPrintable(u"a memo was read: "_s + memo));
        } catch (const Dbisam::Error &e) {
            QCOMPARE(e.reason(), Reason::Damaged);
            // The message must name the .blb file and the size found, for example 256.
            QCOMPARE(e.message(), u"メモのファイル Every.blb のブロックの大きさが %1 バイトです。この変換で読めるのは 512 バイトのブロックだけです。"_s
                                      .arg(blockSize));
        }
    }

    void memoNotReadable_data()
    {
        QTest::addColumn<bool>("withBlb");
        QTest::newRow("no .blb file") << false;
        QTest::newRow(".blb cut short") << true;
    }
    void memoNotReadable()
    {
        QFETCH(bool, withBlb);
        QTemporaryDir dir;
        everyType().save(dir.path(), u"Every"_s);
        const QString blb = dir.filePath(u"Every.blb"_s);
        if (withBlb)
            writeAll(blb, readAll(blb).left(512 * 3)); // the long memo's last block is gone
        else
            QFile::remove(blb);
        Dbisam::Table t(dir.filePath(u"Every.dat"_s));
        QVERIFY(t.next());
        // Without a .blb file the first row's memo is not asked for, as it too would fail.
        if (withBlb)
            QCOMPARE(t.asString(10), u"短いメモ"_s);
        QVERIFY(t.next());
        try {
            // The long memo of the second live row is the one whose blocks are missing.
            t.asString(10);
            QFAIL("a memo was read that is not there");
        } catch (const Dbisam::Error &e) {
            QCOMPARE(e.reason(), Reason::Damaged);
        }
    }
};

// Registers the class with the test runner.
LBX_TEST(TestDbisamTable);
#include "TestDbisamTable.moc"
