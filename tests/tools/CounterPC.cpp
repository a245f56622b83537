// Another counter PC for the circulation tests: a process of its own that lends and returns on
// the main database of a data folder, as a second PC sharing the file does.
//
//   counter_pc lend <data folder> <user number> <book number>...
//       lends the copies to the user as the lend command does; prints "lent N refused M".
//   counter_pc stress <data folder> <milliseconds> <seed> <users> <copies> [go file]
//       until the time is up, picks a user and a copy (users 000001.., copies 1..) and returns the
//       copy when it is on loan (a fifth of them cancelled), else lends it; prints what it did and
//       how many of its lends found the copy lent twice. With a go file it prints "ready" once the
//       file is open and starts when the go file appears, so that several of them start together.
//   counter_pc window <program folder> <data folder> <go file> <user number> <book number>...
//       opens the counter window of a program started from that folder, scans the user and the
//       books, prints "listed" and the pending list, waits for the go file to appear and presses
//       F1; prints every message shown as "said" and the text, then "listed" and the list again.
#include "circulation/ScanRules.h"
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_Return.h"
#include "circulation/U_Fgyoumu1_W2.h"
#include "circulation/U_Name_Search.h"
#include "circulation/U_SetRenge1.h"
#include "circulation/U_kakunin.h"
#include "core/U_DM.h"
#include "platform/Clock.h"
#include "platform/DataGrid.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>
#include <QThread>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

int lend(const QString &nameId, const QStringList &books)
{
    const std::optional<ScannedUser> user = FindUserById(nameId);
    if (!user) {
        std::fprintf(stderr, "no user %s\n", qPrintable(nameId));
        return 2;
    }
    QVector<qint64> ids;
    for (const QString &b : books)
        ids << b.toLongLong();
    const QDate today = Clock::today();
    const QVector<RefusedCopy> refused = LendBooks(*user, ids, today, today.addDays(14));
    std::printf("lent %lld refused %lld\n", qlonglong(ids.size() - refused.size()), qlonglong(refused.size()));
    return 0;
}

// Blocks until the file appears (a minute at most).
bool waitForFile(const QString &file)
{
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(file) && waited.elapsed() < 60000)
        QThread::msleep(5);
    return QFile::exists(file);
}

int stress(qint64 ms, quint32 seed, int users, int copies, const QString &goFile)
{
    QRandomGenerator random(seed);
    if (!goFile.isEmpty()) {
        DM->FDConnectionMain.scalar(u"SELECT count(*) FROM Book"_s);
        std::printf("ready\n");
        std::fflush(stdout);
        if (!waitForFile(goFile)) {
            std::fprintf(stderr, "no go file\n");
            return 1;
        }
    }
    QElapsedTimer clock;
    clock.start();
    int lent = 0, refused = 0, returned = 0, cancelled = 0, failed = 0, doubled = 0;
    const QDate today = Clock::today();
    while (clock.elapsed() < ms) {
        const QString nameId = QString::asprintf("%06d", int(random.bounded(users)) + 1);
        const qint64 copy = random.bounded(copies) + 1;
        try {
            const bool onLoan =
                DM->FDConnectionMain.scalar(u"SELECT count(*) FROM kashibo WHERE BOOK_ID = ? AND kashiFlg = '1'"_s, {copy})
                    .toInt() > 0;
            if (onLoan) {
                const ReturnMode mode = random.bounded(5) == 0 ? ReturnMode::Cancel : ReturnMode::Return;
                ReturnedCopy seen;
                const ReturnResult r = ReturnWithRetries(copy, mode, today, seen);
                if (r == ReturnResult::Done)
                    ++(mode == ReturnMode::Cancel ? cancelled : returned);
                else if (r == ReturnResult::Failed)
                    ++failed;
            } else if (const std::optional<ScannedUser> user = FindUserById(nameId)) {
                // The copy was listed as free; the librarian presses F1 a moment later.
                QThread::msleep(random.bounded(6));
                const QVector<RefusedCopy> r = LendBooks(*user, {copy}, today, today.addDays(14));
                ++(r.isEmpty() ? lent : refused);
                // Lent twice shows right after the lend, before a return can close one of them.
                if (r.isEmpty()
                    && DM->FDConnectionMain
                               .scalar(u"SELECT count(*) FROM kashibo WHERE BOOK_ID = ? AND kashiFlg = '1'"_s, {copy})
                               .toInt()
                        > 1)
                    ++doubled;
            }
        } catch (const Db::Error &) {
            ++failed;
        }
        // No counter scans back to back: the pause lets the other PCs take the file in turn.
        QThread::msleep(2 + random.bounded(8));
    }
    std::printf("lent %d refused %d returned %d cancelled %d failed %d doubled %d\n", lent, refused, returned, cancelled,
                failed, doubled);
    return 0;
}

// Messages go to the output instead of waiting for a click; the lend's confirmation is answered.
class PrintedDialogs : public Dialogs
{
public:
    void information(QWidget *, const QString &t, const QString &) override { said(t); }
    void warning(QWidget *, const QString &t, const QString &) override { said(t); }
    void error(QWidget *, const QString &t, const QString &) override { said(t); }
    bool confirm(QWidget *, const QString &t, const QString &) override
    {
        said(t);
        return false;
    }
    bool input(QWidget *, const QString &, const QString &, QString &) override { return false; }
    int exec(QDialog *dialog) override { return dialog == kakunin ? int(QDialog::Accepted) : int(QDialog::Rejected); }

protected:
    QString chooseOpenFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString chooseSaveFile(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString chooseFolder(QWidget *, const QString &, const QString &) override { return {}; }

private:
    static void said(const QString &text)
    {
        std::printf("said %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    }
};

void printListed(TFgyoumu1 &f)
{
    QAbstractItemModel *m = f.DBGrid1->model();
    QStringList ids;
    for (int r = 0; r < m->rowCount(); ++r)
        ids << m->data(m->index(r, 0)).toString();
    std::printf("listed %s\n", qPrintable(ids.join(u' ')));
    std::fflush(stdout);
}

// Typed into whatever has the focus and ended with Enter, as a scanner does.
void scan(const QString &text)
{
    QTest::keyClicks(QApplication::focusWidget(), text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

int window(const QString &goFile, const QString &nameId, const QStringList &books)
{
    PrintedDialogs dialogs;
    Dialogs::install(&dialogs);
    kakunin = new Tkakunin;
    Fgyoumu1_W2 = new TFgyoumu1_W2;
    Name_Search = new TName_Search;
    SetRenge1 = new TSetRenge1;
    int rc = 0;
    {
        TFgyoumu1 f;
        f.show();
        f.activateWindow();
        if (!QTest::qWaitForWindowActive(&f)) {
            std::fprintf(stderr, "the counter did not become active\n");
            return 1;
        }
        scan(nameId);
        for (const QString &b : books)
            scan(b);
        printListed(f);
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(goFile) && waited.elapsed() < 60000)
            QTest::qWait(20);
        if (QFile::exists(goFile)) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
            printListed(f);
        } else {
            std::fprintf(stderr, "no go file\n");
            rc = 1;
        }
        f.accept();
    }
    delete SetRenge1;
    delete Name_Search;
    delete Fgyoumu1_W2;
    delete kakunin;
    Dialogs::install(nullptr);
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: counter_pc lend|stress|window <folder> ...\n");
        return 2;
    }
    DM = new TDM(&app);
    ISBNLength = 12;
    try {
        if (args.at(1) == u"window"_s && args.size() >= 7) {
            ProgFolder = args.at(2);
            DataFolder = args.at(3);
            UserNoMode = 5;
            DM->FDConnectionHM.setDatabase(args.at(2) + u"/HM.db3"_s);
            DM->FDConnectionMain.setDatabase(args.at(3) + u"/LbxNData.db3"_s);
            return window(args.at(4), args.at(5), args.mid(6));
        }
        DM->FDConnectionMain.setDatabase(args.at(2) + u"/LbxNData.db3"_s);
        if (args.at(1) == u"lend"_s && args.size() >= 5)
            return lend(args.at(3), args.mid(4));
        if (args.at(1) == u"stress"_s && args.size() >= 7)
            return stress(args.at(3).toLongLong(), args.at(4).toUInt(), args.at(5).toInt(), args.at(6).toInt(),
                          args.value(7));
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::fprintf(stderr, "usage: counter_pc lend|stress|window <folder> ...\n");
    return 2;
}
