#pragma once
// What is wrong with the main database file, judged by SQLite's own checks of the file rather
// than by the answer of the statement that failed (a damaged page can be answered as a full
// disk); and the repair of the file, which only says it is done when the file passes the check.
#include "platform/Db.h"

#include <QString>

// True when there is no database file at the path (removed or moved while the program ran, or
// a folder in its place). Nothing may open it then: SQLite would make a new empty file there.
bool DataFileMissing(const QString &file);

// True for a failure the file's damage gave, as the program judges every failure.
bool IsDamageError(const Db::Error &e);

enum class CheckDepth { Quick, Thorough }; // PRAGMA quick_check, PRAGMA integrity_check

// What SQLite's check of the file finds wrong, through a connection of its own: "" when the file
// passes, else the first problem found. A file too damaged to be checked is reported the same way.
// Throws Db::Error when the check cannot run for another cause (a lock held too long, an I/O
// error). The file must exist.
QString DamageFound(const QString &file, CheckDepth depth);

// Whether a failure on the file came from damage: the failure says so, or the file fails the
// quick check. Returns the damage found ("" when the file is sound or cannot be checked). A lock
// is no sign of damage and is not checked (the check would only wait for it again).
QString DamageBehind(const QString &file, const Db::Error &e);

struct RepairOutcome
{
    enum Kind {
        Done,     // rebuilt, and the integrity check passes
        Missing,  // no file at the path: nothing was opened or made
        Damaged,  // the rebuild failed on damage, or the file still fails the integrity check
        Failed,   // another cause (another PC holds the file, an I/O error, read-only)
    } kind = Done;
    QString detail; // Damaged: the first problem SQLite found; Failed: the error box's text
};

// Rebuilds the main database file (VACUUM) through a connection of its own, then lets PRAGMA
// integrity_check decide whether it is whole. Never creates a file that was not there.
RepairOutcome RepairDatabase(const QString &file);
