#pragma once
// Another PC writing to the shared file: a connection of its own holds the file's write lock
// ("BEGIN IMMEDIATE") while this object lives.
#include <QString>
#include <sqlite3.h>

class WriteLock
{
public:
    explicit WriteLock(const QString &file)
    {
        m_held = sqlite3_open(file.toUtf8().constData(), &m_db) == SQLITE_OK
                 && sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

    bool held() const { return m_held; }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};
