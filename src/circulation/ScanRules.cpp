/*
 * Turns a scanned or typed text into the digits each circulation field uses, and finds the user
 * those digits name in the Name table of the main connection. The three number functions differ
 * only in how they cut long inputs. Each user lookup goes through firstUser, which returns the
 * matching row with the lowest NAME_ID.
 */
#include "circulation/ScanRules.h"

#include "core/U_DM.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

QString UserScanNumber(const QString &text)
{
    QString s = DigitsOnly(text);
    if (s.size() == 13)
        s = s.right(6);
    return s;
}

QString CounterBookNumber(const QString &text)
{
    QString s = DigitsOnly(text);
    // A 13-digit scan loses its first 4 digits; the 9 left pass the two later tests unchanged.
    if (s.size() == 13)
        s = s.mid(4);
    if (s.size() == 12)
        s = u"1"_s + s.mid(5, 6);
    if (s.size() > 9)
        s = s.right(7);
    return s;
}

QString ReservationBookNumber(const QString &text)
{
    QString s = DigitsOnly(text);
    // A 12-digit text becomes 7 digits here; a 13-digit one skips this and keeps its last 7 below.
    if (s.size() == 12)
        s = u"1"_s + s.mid(5, 6);
    if (s.size() > 9)
        s = s.right(7);
    return s;
}

namespace {

// column is put into the statement text and only the value is bound, so callers pass a fixed
// column name.
std::optional<ScannedUser> firstUser(const QString &column, const QString &value)
{
    // User numbers are texts: compared as text, so leading zeros count.
    QSqlQuery q = DM->FDConnectionMain.exec(u"SELECT NAME_ID, seito_No, NAME, mihenkyakuSU FROM Name WHERE "_s
                                                + column + u" = ? ORDER BY NAME_ID LIMIT 1"_s,
                                            {value});
    if (!Db::next(q))
        return std::nullopt;
    // The unreturned count stays a QVariant so a null count is kept apart from 0.
    return ScannedUser{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3)};
}

} // namespace

std::optional<ScannedUser> FindUser(const QString &digits)
{
    if (digits.size() == 5)
        return firstUser(u"seito_No"_s, digits);
    if (digits.size() == 6)
        return firstUser(u"NAME_ID"_s, digits);
    return std::nullopt;
}

std::optional<ScannedUser> FindUserById(const QString &nameId) { return firstUser(u"NAME_ID"_s, nameId); }

std::optional<ScannedUser> FindUserByPupil(const QString &seitoNo) { return firstUser(u"seito_No"_s, seitoNo); }
