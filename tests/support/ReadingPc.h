#pragma once
// Another PC reading the shared file: the sqlite3 shell in a process of its own holding a plain
// read transaction ("BEGIN; SELECT count(*) FROM <table>;"), as a long report or search does.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class ReadingPc
{
public:
    // Returns once the shell holds the file's read lock. With holdMs the shell ends its transaction
    // by itself that long after; without it the transaction lasts until release().
    ReadingPc(const QString &file, const QString &table, int holdMs = 0);
    ~ReadingPc();
    ReadingPc(const ReadingPc &) = delete;
    ReadingPc &operator=(const ReadingPc &) = delete;

    bool reading() const { return m_reading; }
    // Ends the transaction now (or waits for the timed one to end) and the shell with it.
    void release();

private:
    QTemporaryDir m_dir; // where the shell leaves its mark once it reads
    QProcess m_shell;
    bool m_timed = false;
    bool m_reading = false;
};

// What another PC reads from the file with one statement, or the failure it meets.
QString otherPcReads(const QString &file, const QString &sql);
