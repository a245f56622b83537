/*
 * Defines and loads the counter's reservation lists, computes the ISBN a copy's queue covers, and
 * writes reservations. Every list is the shared kList select with a where clause and an order
 * appended. Each list names yoyaku_rowid as the leading table's key, except the copy's queue.
 * AddReservation and DeleteReservation each run in one transaction on the main connection. Inside
 * it they change yoyaku and keep Book.yoyakuF in step for the copy and, when it has one, every
 * copy sharing its ISBN.
 */
#include "circulation/U_Fgyoumu1_Reserve.h"

#include "circulation/ScanRules.h"
#include "circulation/U_Fgyoumu1.h"
#include "core/U_DM.h"
#include "platform/DataSet.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// The reservations with the copy's title and its open loan. The columns are named one by one, so
// that the loan's columns do not shadow the reservation's and a filter can name each of them.
const QString kList = u"Select printf('%07d', yoyaku.Book_ID) AS Book_ID, yoyaku.yoyaku_No, yoyaku.Name_ID,"
                      " yoyaku.Seito_No, yoyaku.Name, yoyaku.yoyakubi, yoyaku.ISBN_ID, yoyaku.yoyakuDTime,"
                      " yoyaku.Memo, Book.syomei2, Book.ISBN, kashibo.kashiFlg, kashibo.henkyakuyotei,"
                      " yoyaku.rowid AS yoyaku_rowid"
                      " from yoyaku Left Join Book On yoyaku.Book_ID=Book.Book_ID"
                      " Left Join kashibo On yoyaku.Book_ID=kashibo.Book_ID and kashibo.kashiFlg=1 "_s;

// Packs the five values into a FieldDef. visible defaults to true, so hidden columns pass false
// and an empty label.
FieldDef field(const QString &name, FieldType type, int size, const QString &label, bool visible = true)
{
    FieldDef d;
    d.name = name;
    d.type = type;
    d.size = size;
    d.label = label;
    d.visible = visible;
    return d;
}

} // namespace

void DefineReservationList(DataSet &list)
{
    // The thirteen fields follow kList's columns in order, minus yoyaku_rowid. Book_ID is a
    // 9-character string because the select formats it with printf, so 42 arrives as "0000042".
    list.setFieldDefs({
        field(u"Book_ID"_s, FieldType::String, 9, u"図書番号"_s),
        field(u"yoyaku_No"_s, FieldType::Integer, 0, {}, false),
        field(u"Name_ID"_s, FieldType::String, 6, u"利用者番号"_s),
        field(u"Seito_No"_s, FieldType::String, 6, {}, false),
        field(u"Name"_s, FieldType::String, 40, u"予約者"_s),
        field(u"yoyakubi"_s, FieldType::DateTime, 0, {}, false),
        field(u"ISBN_ID"_s, FieldType::String, 15, {}, false),
        field(u"yoyakuDTime"_s, FieldType::DateTime, 0, u"予約日時"_s),
        field(u"Memo"_s, FieldType::String, 40, u"メモ"_s),
        field(u"syomei2"_s, FieldType::String, 60, u"書名"_s),
        field(u"ISBN"_s, FieldType::String, 15, {}, false),
        field(u"kashiFlg"_s, FieldType::String, 1, u"貸出中"_s),
        field(u"henkyakuyotei"_s, FieldType::DateTime, 0, u"返却予定日"_s),
    });
    // The user number's field name and caption are the same text. It is marked calculated, unlike
    // the fields above, which mirror the select's columns.
    FieldDef number = field(u"利用者番号"_s, FieldType::String, 6, u"利用者番号"_s);
    number.calculated = true;
    list.addField(number);
}

// The status lists step over a damaged page: each reservation is read with its copy and loan.
void LoadAllReservations(DataSet &list, bool ordered)
{
    // The leading table's order string lists the same two columns, separated by ';', as the Order
    // By clause. Unordered lists pass an empty one.
    list.setSql(ordered ? QString(kList + u" Order By Seito_No , yoyakuDTime"_s) : kList);
    list.setLeadingTable(u"yoyaku"_s, u"yoyaku_rowid"_s, ordered ? u"Seito_No;yoyakuDTime"_s : QString());
    list.open();
}

void LoadUserReservations(DataSet &list, ReserverKey key, const QString &number)
{
    // The key only picks which yoyaku column the bound number is compared with. Both variants end
    // in time order.
    list.setSql(kList
                    + (key == ReserverKey::Pupil ? u" where yoyaku.Seito_No = ?"_s : u" where yoyaku.Name_ID = ?"_s)
                    + u" Order By yoyakuDTime"_s,
                {number});
    list.setLeadingTable(u"yoyaku"_s, u"yoyaku_rowid"_s, u"yoyakuDTime"_s);
    list.open();
}

QString QueueIsbn(qint64 bookId)
{
    // A missing copy yields an empty string. A found one has its ISBN passed through CounterIsbn,
    // so the queue matches ISBN_ID in the counter's form.
    QSqlQuery q = DM->FDConnectionMain.exec(u"SELECT ISBN FROM Book WHERE BOOK_ID = ?"_s, {bookId});
    return Db::next(q) ? CounterIsbn(q.value(0).toString()) : QString();
}

QString LoadCopyQueue(DataSet &list, qint64 bookId)
{
    const QString isbn = QueueIsbn(bookId);
    // The ISBN_ID <> '' guard keeps an empty ISBN from pulling in every reservation stored without
    // one. The ISBN is returned so the caller need not read the copy again.
    list.setSql(kList + u" where yoyaku.Book_ID = ? or (yoyaku.ISBN_ID <> '' and yoyaku.ISBN_ID=?)  Order By yoyakuDTime"_s,
                {bookId, isbn});
    list.open();
    return isbn;
}

void AddReservation(qint64 bookId, const QString &isbn, const ScannedUser &user, const QDateTime &now)
{
    Db::Connection &c = DM->FDConnectionMain;
    // Nothing is committed until tr.commit(), so an exception from any statement below leaves the
    // insert and both flag updates uncommitted.
    Db::Transaction tr(c);
    // Numbers run per copy, not per ISBN. No row gives ifnull(NULL, 0) + 1 = 1, and numbers 1 and
    // 2 already present give 3.
    const int next =
        c.scalar(u"SELECT ifnull(max(yoyaku_No), 0) + 1 FROM yoyaku WHERE Book_ID = ?"_s, {bookId}).toInt();
    // yoyakubi takes only the date of now, while yoyakuDTime keeps the full time that orders the
    // queue.
    c.exec(u"INSERT INTO yoyaku (yoyaku_No, Book_ID, Name_ID, Seito_No, Name, yoyakubi, yoyakuDTime, ISBN_ID)"
           " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"_s,
           {next, bookId, user.nameId, user.seitoNo, user.name, now.date(), now,
            isbn.isEmpty() ? u""_s : isbn}); // a copy without ISBN is reserved under an empty one
    // The copy is flagged even when it has no ISBN. The ISBN update below also covers this copy
    // again when its ISBN matches.
    c.exec(u"update Book Set yoyakuF = 1 where Book_ID = ?"_s, {bookId});
    if (!isbn.isEmpty())
        c.exec(u"update Book Set yoyakuF = 1 where ISBN = ?"_s, {isbn});
    tr.commit();
}

bool DeleteReservation(qint64 bookId, const QString &nameId)
{
    Db::Connection &c = DM->FDConnectionMain;
    Db::Transaction tr(c);
    QSqlQuery book = c.exec(u"SELECT ISBN FROM Book WHERE BOOK_ID = ?"_s, {bookId});
    // A missing copy returns false before any write, with the transaction uncommitted.
    if (!Db::next(book))
        return false;
    const QString isbn = book.value(0).toString();
    // The read is finished before the writes on the same connection.
    book.finish();
    // Every reservation this user holds on the copy goes, not just one.
    c.exec(u"Delete From yoyaku Where Book_ID=? and Name_ID=?"_s, {bookId, nameId});
    DM->OpenYoyakuFind(bookId, isbn);
    // The flag is cleared only when the re-read queue of the copy and its ISBN is empty.
    const bool remains = !DM->YoyakuFindQry->isEmpty();
    DM->YoyakuFindQry->close();
    if (!remains) {
        // Without an ISBN only this copy is cleared. Otherwise every copy whose stored ISBN equals
        // it is cleared.
        if (isbn.isEmpty())
            c.exec(u"Update Book Set yoyakuF=0 where Book_ID=?"_s, {bookId});
        else
            c.exec(u"Update Book Set yoyakuF=0 where isbn=?"_s, {isbn});
    }
    tr.commit();
    return true;
}

// A reservation is identified by its copy and its per-copy number. This is a single statement
// outside any transaction.
void SaveReservationMemo(qint64 bookId, int yoyakuNo, const QString &memo)
{
    DM->FDConnectionMain.exec(u"Update Yoyaku Set Memo = ? Where Book_ID = ? and Yoyaku_No = ?"_s,
                              {memo, bookId, yoyakuNo});
}
