#pragma once
// What the circulation screens make of a scanned or typed number, and the user it names.
#include "core/Mylib.h"

#include <QString>
#include <QVariant>
#include <optional>

// A user-number field: digits only; a 13-digit card scan keeps its last 6. Five digits then
// name a pupil number, six a user number; other lengths name nobody.
QString UserScanNumber(const QString &text);

// The counter's book-number fields: digits only; 13 digits keep their last 9, 12 digits become
// "1" followed by their 6th to 11th digits, any other length above 9 keeps its last 7.
QString CounterBookNumber(const QString &text);

// The book field of the counter's reservation status: digits only; 12 digits become "1" followed
// by their 6th to 11th digits, any other length above 9 (13 too) keeps its last 7.
QString ReservationBookNumber(const QString &text);

struct ScannedUser
{
    QString nameId;
    QString seitoNo;
    QString name;
    QVariant mihenkyakuSU; // null when the count was never set
};

// The first user (by user number) of a 5-digit pupil number or a 6-digit user number;
// nothing for another length or when there is no such user. Throws Db::Error.
std::optional<ScannedUser> FindUser(const QString &digits);
// The user of exactly this user number. Throws Db::Error.
std::optional<ScannedUser> FindUserById(const QString &nameId);
// The first user (by user number) of exactly this pupil number. Throws Db::Error.
std::optional<ScannedUser> FindUserByPupil(const QString &seitoNo);
