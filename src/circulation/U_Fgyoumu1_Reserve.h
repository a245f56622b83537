#pragma once
// The counter's reservation tabs: a copy's queue, reserving for a user, the memo of a
// reservation, the lists by user and of all reservations, and deleting one.
//
// A reservation of one copy counts for every copy with the same ISBN: the queue of a copy also
// lists the reservations made on its ISBN, and the reserved flag is set and cleared for them all.
#include <QDateTime>
#include <QString>

class DataSet;
struct ScannedUser;

// The reservation list: its fields (the book number as 7 digits, the copy's title, its open loan,
// the reserver) with their captions, and the calculated user number.
void DefineReservationList(DataSet &list);

// Every reservation, by pupil number and time when ordered.
void LoadAllReservations(DataSet &list, bool ordered);
// A user's reservations in time order, by the pupil or the user number they were made under.
enum class ReserverKey { Pupil, User };
void LoadUserReservations(DataSet &list, ReserverKey key, const QString &number);
// The ISBN a copy's queue takes in: the copy's ISBN as the counter compares it; empty when the
// copy is missing or has none. Throws Db::Error.
QString QueueIsbn(qint64 bookId);
// The copy's queue in time order: its own reservations and those on its ISBN. Returns the ISBN.
QString LoadCopyQueue(DataSet &list, qint64 bookId);

// Adds the user's reservation at the end of the copy's queue (numbered after the copy's last one)
// and marks the copy, and every copy with the ISBN when there is one, reserved. Everything or
// nothing is written. Throws Db::Error.
void AddReservation(qint64 bookId, const QString &isbn, const ScannedUser &user, const QDateTime &now);
// Removes the user's reservations of the copy; when no reservation of the copy or of its ISBN
// remains, the copy, or every copy with that ISBN, is no longer marked reserved. False, with
// nothing written, when the copy is missing. Throws Db::Error.
bool DeleteReservation(qint64 bookId, const QString &nameId);
// Writes the memo of one reservation. Throws Db::Error.
void SaveReservationMemo(qint64 bookId, int yoyakuNo, const QString &memo);
