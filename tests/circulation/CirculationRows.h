#pragma once
// Rows the circulation tests start from, written straight into the main database.
#include "core/U_DM.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace CirculationRows {

using namespace Qt::StringLiterals;

inline QVariant one(const QString &sql, const QVariantList &params = {})
{
    return DM->FDConnectionMain.scalar(sql, params);
}

inline QVariant orNull(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }

// A copy that may be lent: registered long ago, every flag cleared.
inline void addBook(qint64 id, const QString &title, const QString &isbn = {},
                    const QDate &registered = QDate(2020, 4, 1))
{
    DM->FDConnectionMain.exec(u"INSERT INTO Book (BOOK_ID, tourokubi, syomei2, ISBN, kashidashiF, yoyakuF, kintaiF,"
                              " heikaF, tenkenF, haikiF) VALUES (?, ?, ?, ?, 0, 0, 0, 0, 0, 0)"_s,
                              {id, registered.isValid() ? QVariant(registered) : QVariant(), title, orNull(isbn)});
}

inline void addUser(const QString &nameId, const QString &seitoNo, const QString &name, const QVariant &onLoan = 0)
{
    DM->FDConnectionMain.exec(u"INSERT INTO Name (NAME_ID, seito_No, NAME, mihenkyakuSU, Tel) VALUES (?, ?, ?, ?, ?)"_s,
                              {nameId, seitoNo, name, onLoan, QString(u"03-0000-"_s + nameId.right(4))});
}

inline void addReservation(qint64 bookId, int no, const QString &nameId, const QString &isbnId, const QDateTime &at,
                           const QString &memo = {})
{
    DM->FDConnectionMain.exec(u"INSERT INTO yoyaku (Book_ID, yoyaku_No, Name_ID, Seito_No, Name, yoyakubi, ISBN_ID,"
                              " yoyakuDTime, Memo) SELECT ?, ?, NAME_ID, seito_No, NAME, ?, ?, ?, ? FROM Name"
                              " WHERE NAME_ID = ?"_s,
                              {bookId, no, at.date(), isbnId, at, orNull(memo), nameId});
}

// The copies on loan as the file holds them: open lending records, then the copies' flags.
inline QString copiesOnLoan()
{
    return one(u"SELECT group_concat(BOOK_ID, ' ') FROM (SELECT BOOK_ID FROM kashibo WHERE kashiFlg = '1'"
               " ORDER BY BOOK_ID)"_s)
               .toString()
        + u" / "_s
        + one(u"SELECT group_concat(BOOK_ID, ' ') FROM (SELECT BOOK_ID FROM Book WHERE kashidashiF = 1"
              " ORDER BY BOOK_ID)"_s)
              .toString();
}

// An open lending record of the copy, and the copy marked as lent; the user's count is left as it is.
inline void addLoan(qint64 bookId, const QString &nameId, const QDate &lentOn, const QDate &due)
{
    DM->FDConnectionMain.exec(u"INSERT INTO kashibo (BOOK_ID, NAME_ID, seitoNo, kashidashibi, henkyakuyotei,"
                              " kashiFlg, ISBN_ID) SELECT ?, NAME_ID, seito_No, ?, ?, '1', '' FROM Name"
                              " WHERE NAME_ID = ?"_s,
                              {bookId, lentOn, due, nameId});
    DM->FDConnectionMain.exec(u"UPDATE Book SET kashidashiF = 1 WHERE BOOK_ID = ?"_s, {bookId});
}

// The same, counted on the user as the counter counts a loan.
inline void addCountedLoan(qint64 bookId, const QString &nameId, const QDate &lentOn, const QDate &due)
{
    addLoan(bookId, nameId, lentOn, due);
    DM->FDConnectionMain.exec(u"UPDATE Name SET mihenkyakuSU = mihenkyakuSU + 1 WHERE NAME_ID = ?"_s, {nameId});
}

} // namespace CirculationRows
