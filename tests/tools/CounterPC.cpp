// Another counter PC for the circulation tests: a process of its own that lends and returns on
// the main database of a data folder, as a second PC sharing the file does.
//
//   counter_pc lend <data folder> <user number> <book number>...
//       lends the copies to the user as the lend command does; prints "lent N refused M".
//   counter_pc stress <data folder> <milliseconds> <seed> <users> <copies>
//       until the time is up, picks a user and a copy (users 000001.., copies 1..) and returns the
//       copy when it is on loan (a fifth of them cancelled), else lends it; prints what it did.
#include "circulation/ScanRules.h"
#include "circulation/U_Fgyoumu1.h"
#include "circulation/U_Fgyoumu1_Return.h"
#include "core/U_DM.h"
#include "platform/Clock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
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

int stress(qint64 ms, quint32 seed, int users, int copies)
{
    QRandomGenerator random(seed);
    QElapsedTimer clock;
    clock.start();
    int lent = 0, refused = 0, returned = 0, cancelled = 0, failed = 0;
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
                const QVector<RefusedCopy> r = LendBooks(*user, {copy}, today, today.addDays(14));
                ++(r.isEmpty() ? lent : refused);
            }
        } catch (const Db::Error &) {
            ++failed;
        }
    }
    std::printf("lent %d refused %d returned %d cancelled %d failed %d\n", lent, refused, returned, cancelled, failed);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: counter_pc lend|stress <data folder> ...\n");
        return 2;
    }
    DM = new TDM(&app);
    ISBNLength = 12;
    DM->FDConnectionMain.setDatabase(args.at(2) + u"/LbxNData.db3"_s);
    try {
        if (args.at(1) == u"lend"_s && args.size() >= 5)
            return lend(args.at(3), args.mid(4));
        if (args.at(1) == u"stress"_s && args.size() >= 7)
            return stress(args.at(3).toLongLong(), args.at(4).toUInt(), args.at(5).toInt(), args.at(6).toInt());
    } catch (const Db::Error &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    std::fprintf(stderr, "usage: counter_pc lend|stress <data folder> ...\n");
    return 2;
}
