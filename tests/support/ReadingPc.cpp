/*
 * Starts the sqlite3 shell on the file and feeds it a script that opens a transaction, reads the
 * table and touches a mark file. It then polls up to 10 s for the mark. release commits unless the
 * script ends the transaction itself, closes stdin and waits; otherPcReads uses a connection of
 * its own with a short busy timeout, so a lock shows up as a failure.
 */
#include "ReadingPc.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include "platform/Db.h"

using namespace Qt::StringLiterals;

ReadingPc::ReadingPc(const QString &file, const QString &table, int holdMs) : m_timed(holdMs > 0)
{
    m_shell.start(QStringLiteral("sqlite3"), {file});
    m_shell.waitForStarted();
    // The mark is made after the SELECT, inside the transaction: the read lock is held by then.
    const QString mark = m_dir.filePath(QStringLiteral("reading"));
    // With .bail on, a failed SELECT stops the script before the mark, and reading() then stays
    // false. With .timeout 5000, the shell waits out locks for up to 5 s.
    QByteArray script = ".bail on\n.timeout 5000\nBEGIN;\nSELECT count(*) FROM " + table.toUtf8() + ";\n.shell touch '"
        + mark.toUtf8() + "'\n";
    if (m_timed)
        script += ".shell sleep " + QByteArray::number(holdMs / 1000.0, 'f', 3) + "\nCOMMIT;\n.quit\n";
    m_shell.write(script);
    QElapsedTimer t;
    t.start();
    while (!(m_reading = QFileInfo::exists(mark)) && t.elapsed() < 10000)
        QTest::qWait(10);
}

ReadingPc::~ReadingPc() { release(); }

void ReadingPc::release()
{
    if (m_shell.state() == QProcess::NotRunning)
        return;
    if (!m_timed)
        m_shell.write("COMMIT;\n.quit\n");
    // End of input makes the shell exit; in the timed case it quits by itself.
    m_shell.closeWriteChannel();
    if (!m_shell.waitForFinished(15000))
        m_shell.kill();
}

QString otherPcReads(const QString &file, const QString &sql)
{
    Db::Connection other(u"otherPc"_s);
    other.setDatabase(file);
    other.setBusyTimeout(200);
    try {
        return other.scalar(sql).toString();
    } catch (const Db::Error &e) {
        return u"failed: "_s + e.message();
    }
}
