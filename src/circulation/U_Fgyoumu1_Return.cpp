/*
 * Takes a lent copy back, or cancels its lending, in one transaction, and retries that transaction
 * while another connection holds the lock. It also answers whether a copy is reserved and builds
 * the text of the on-loan check. ReturnOnce reads the first open lending record. It then closes or
 * deletes that record and adjusts the borrower's count and the copy's lent flag. Along the way it
 * fills ReturnedCopy with what it read.
 */
#include "circulation/U_Fgyoumu1_Return.h"

#include "circulation/U_Fgyoumu1.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

bool ReturnOnce(qint64 bookId, ReturnMode mode, const QDate &today, ReturnedCopy &seen)
{
    // Reset first so that a retry, or a NotOnLoan result, shows nothing left over from an earlier
    // call.
    seen = ReturnedCopy();
    Db::Connection &c = DM->FDConnectionMain;
    Db::Transaction tr(c);
    QSqlQuery &lending = c.execKept(u"Select AutoID, NAME_ID, BOOK_ID, kashidashibi, henkyakuyotei From kashibo"
                                    "  where kashiFlg='1'  and BOOK_ID=? Order By AutoID"_s,
                                    {bookId});
    // No open record returns false with nothing written, and the uncommitted transaction is
    // abandoned.
    if (!Db::next(lending))
        return false;
    const qint64 autoId = lending.value(0).toLongLong();
    seen.nameId = lending.value(1).toString();
    seen.bookId = lending.value(2).toLongLong();
    seen.kashidashibi = Db::parseDateTime(lending.value(3));
    seen.henkyakuyotei = Db::parseDateTime(lending.value(4));
    // Finished before the update of kashibo on the same connection.
    lending.finish();

    // A cancellation removes this lending only: a second open record of the copy (lent twice
    // before the lend tested under the lock) is another borrower's and stays.
    if (mode == ReturnMode::Return)
        c.execKept(u"UPDATE kashibo SET kashiFlg = '', henkyakubi = ? WHERE AutoID = ?"_s, {today, autoId});
    else
        c.execKept(u"DELETE FROM kashibo WHERE AutoID = ?"_s, {autoId});

    // The borrower is looked up by the record's NAME_ID. A missing user leaves userFound false and
    // skips the count update.
    QSqlQuery &user = c.execKept(u"SELECT NAME FROM Name WHERE NAME_ID = ?"_s, {seen.nameId});
    if (Db::next(user)) {
        seen.userFound = true;
        seen.name = user.value(0).toString();
        seen.userNumber = seen.nameId;
        // Finished before the Name update that follows.
        user.finish();
        // An empty count counts as 0, and no count goes below 0.
        c.execKept(u"UPDATE Name SET mihenkyakuSU = max(0, ifnull(mihenkyakuSU, 0) - 1) WHERE NAME_ID = ?"_s,
                   {seen.nameId});
    }

    // The storage place's name comes from a correlated subquery, so a missing HKN row gives an
    // empty hkn rather than dropping the copy.
    QSqlQuery &book = c.execKept(u"SELECT syomei2, seikyu, ISBN, (SELECT HKN FROM HKN WHERE HKN.HKN_ID = Book.HKN_ID)"
                                 " FROM Book WHERE BOOK_ID = ?"_s,
                                 {seen.bookId});
    if (Db::next(book)) {
        seen.bookFound = true;
        seen.syomei2 = book.value(0).toString();
        seen.seikyu = book.value(1).toString();
        seen.isbn = CounterIsbn(book.value(2).toString());
        seen.hkn = book.value(3).toString();
        book.finish();
        // Still lent while another open record of the copy remains.
        c.execKept(u"UPDATE Book SET kashidashiF = EXISTS(SELECT 1 FROM kashibo WHERE BOOK_ID = ? AND kashiFlg = '1')"
                   " WHERE BOOK_ID = ?"_s,
                   {seen.bookId, seen.bookId});
    }
    // Only a fully run try commits; any Db::Error thrown above escapes before this line.
    tr.commit();
    return true;
}

ReturnResult ReturnWithRetries(qint64 bookId, ReturnMode mode, const QDate &today, ReturnedCopy &seen,
                               const std::function<void(int)> &wait, std::optional<Db::Error> *failure)
{
    // Each try waits for another PC's lock no longer than its share, so that all of them end
    // within about three seconds.
    Db::BusyTimeout share(DM->FDConnectionMain, kReturnTryBusyMs);
    // attempt 0 is the first try, so up to six tries run: 6 × 100 ms busy waits plus 5 × 500 ms
    // pauses come to about 3.1 s.
    for (int attempt = 0;; ++attempt) {
        try {
            // NotOnLoan returns at once; only a thrown Db::Error leads to another try.
            return ReturnOnce(bookId, mode, today, seen) ? ReturnResult::Done : ReturnResult::NotOnLoan;
        } catch (const Db::Error &e) {
            // Only the last failure is kept, and only when the caller passed somewhere to keep it.
            if (attempt >= kReturnRetries) {
                if (failure)
                    failure->emplace(e);
                return ReturnResult::Failed;
            }
        }
        if (wait)
            wait(kReturnRetryWaitMs);
        else
            WaitMs(kReturnRetryWaitMs);
    }
}

bool CopyIsReserved(qint64 bookId, const QString &isbn)
{
    // The rows the queue would list, asked for at once instead of opening the queue itself.
    return DM->FDConnectionMain
        .scalar(u"SELECT EXISTS(SELECT 1 FROM yoyaku WHERE Book_ID = ? OR (ISBN_ID <> '' AND ISBN_ID = ?))"_s,
                {bookId, isbn})
        .toBool();
}

QString OnLoanText(const QString &digits)
{
    bool ok = false;
    qint64 number = digits.toLongLong(&ok);
    // Digits that are not a number are looked up as -1 rather than rejected.
    if (!ok)
        number = -1;
    Db::Connection &c = DM->FDConnectionMain;
    // Only the first open lending record by AutoID is described. The title and the borrower's name
    // come from subqueries, and seitoNo from the lending record itself.
    QSqlQuery lent = c.exec(u"SELECT (SELECT syomei2 FROM Book WHERE Book.BOOK_ID = kashibo.BOOK_ID), seitoNo,"
                            " (SELECT NAME FROM Name WHERE Name.NAME_ID = kashibo.NAME_ID)"
                            " FROM kashibo WHERE kashiFlg=1 and BOOK_ID=? ORDER BY AutoID LIMIT 1"_s,
                            {number});
    if (Db::next(lent))
        return u"この本の書名は  "_s + lent.value(0).toString() + u"  で、 "_s + lent.value(1).toString()
            + lent.value(2).toString() + u" さんに貸出中です。"_s;
    // With no open record, the copy's existence picks between the not-on-loan answer and the
    // not-registered one.
    QSqlQuery book = c.exec(u"Select syomei2 From Book Where Book_ID=?"_s, {number});
    if (Db::next(book))
        return u"この本の書名は  "_s + book.value(0).toString() + u"  で貸出中ではありません。"_s;
    return u"この本は登録されていません。"_s;
}
