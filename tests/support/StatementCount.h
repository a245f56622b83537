#pragma once
// Counts what the program asks of one SQLite connection while it lives: the statements run, the
// ones that would write (a write, or a BEGIN that takes the write lock), and the rows returned by
// statements whose text contains a given piece. A test checks with it that a step read no more
// than it should, or tried no write, instead of timing it.
#include <QString>
#include <sqlite3.h>

class StatementCount
{
public:
    // rowsOf: rows are counted for the statements whose text contains it (none when empty).
    explicit StatementCount(sqlite3 *db, const QString &rowsOf = {}) : m_db(db), m_rowsOf(rowsOf.toUtf8())
    {
        sqlite3_trace_v2(m_db, SQLITE_TRACE_STMT | SQLITE_TRACE_ROW, &StatementCount::traced, this);
    }
    ~StatementCount() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
    StatementCount(const StatementCount &) = delete;
    StatementCount &operator=(const StatementCount &) = delete;

    int statements = 0;
    int writes = 0;
    int rows = 0;

private:
    static int traced(unsigned type, void *self, void *p, void *)
    {
        auto *c = static_cast<StatementCount *>(self);
        auto *stmt = static_cast<sqlite3_stmt *>(p);
        const char *sql = sqlite3_sql(stmt);
        const QByteArray text = sql ? QByteArray(sql) : QByteArray();
        if (type == SQLITE_TRACE_STMT) {
            ++c->statements;
            const QByteArray upper = text.trimmed().toUpper();
            const bool takesWriteLock
                = upper.startsWith("BEGIN") && (upper.contains("IMMEDIATE") || upper.contains("EXCLUSIVE"));
            if (!sqlite3_stmt_readonly(stmt) || takesWriteLock)
                ++c->writes;
        } else if (type == SQLITE_TRACE_ROW && !c->m_rowsOf.isEmpty() && text.contains(c->m_rowsOf)) {
            ++c->rows;
        }
        return 0;
    }

    sqlite3 *m_db;
    QByteArray m_rowsOf;
};
