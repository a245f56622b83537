#pragma once
// The counter's return tab: a lent copy taken back (its lending record kept, closed with the
// date) or its lending cancelled (the record deleted), and the check whether a copy is on loan.
#include "platform/Db.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

enum class ReturnMode { Return, Cancel };
enum class ReturnResult { Done, NotOnLoan, Failed };

// What a return read of the lending, its borrower and the copy, for the screen to show.
struct ReturnedCopy
{
    QDateTime kashidashibi;
    QDateTime henkyakuyotei;
    QString nameId;     // the borrower named by the lending record
    bool userFound = false;
    QString name;
    QString userNumber;
    qint64 bookId = 0;  // the copy named by the lending record
    bool bookFound = false;
    QString syomei2;
    QString seikyu;
    QString hkn;        // the storage place's name
    QString isbn;       // as the counter compares it
};

// Another PC may hold the shared file's write lock for a moment: a failed return is tried again
// this many times, this long apart.
constexpr int kReturnRetries = 5;
constexpr int kReturnRetryWaitMs = 500;
// How long one try waits for the lock before it counts as failed.
constexpr int kReturnTryBusyMs = 100;

// One try, in one transaction on the main connection: the copy's first open lending record gets
// today as its return date and loses its open mark; in cancel mode that record is deleted. Its
// borrower's count goes down by one (never below 0, an empty count counts as 0) and the copy's lent
// flag is cleared unless another open record of the copy remains; a missing borrower or copy is
// skipped. seen is filled as the rows
// are read. False, with nothing written, when the copy has no open lending record.
// Throws Db::Error; nothing is written then.
bool ReturnOnce(qint64 bookId, ReturnMode mode, const QDate &today, ReturnedCopy &seen);

// ReturnOnce, tried again after each failure up to kReturnRetries more times with a wait
// between tries (WaitMs unless a test gives its own); each try waits at most kReturnTryBusyMs for
// another connection's lock. seen holds what the last try read; failure, when given, the last
// try's failure after Failed.
ReturnResult ReturnWithRetries(qint64 bookId, ReturnMode mode, const QDate &today, ReturnedCopy &seen,
                               const std::function<void(int)> &wait = {},
                               std::optional<Db::Error> *failure = nullptr);

// Whether anyone has reserved the copy or its ISBN. Throws Db::Error.
bool CopyIsReserved(qint64 bookId, const QString &isbn);

// The answer of the on-loan check for the scanned digits: who has the copy, or that it is not on
// loan, or that there is no such copy. Reads only. Throws Db::Error.
QString OnLoanText(const QString &digits);
