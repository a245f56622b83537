#include "core/DataFileCheck.h"

#include <QFileInfo>
#include <algorithm>
#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

// SQLite's first words of a failure or a check, for the detail line: no statement after them.
QString FirstLine(const QString &text) { return text.section(u'\n', 0, 0).trimmed(); }

} // namespace

bool DataFileMissing(const QString &file) { return !QFileInfo(file).isFile(); }

bool IsDamageError(const Db::Error &e) { return Db::faultOf(e) == Db::Fault::Damaged; }

QString DamageFound(const QString &file, CheckDepth depth)
{
    Db::Connection c(u"DataFileCheck"_s);
    c.setDatabase(file);
    try {
        QString found;
        if (depth == CheckDepth::Thorough) {
            // The full check looks every row up in each index of its table: with the file's pages
            // kept in memory (up to 64 MB, for this connection only) each is read once, not again
            // for every index.
            const qint64 kib = std::min<qint64>(QFileInfo(file).size() / 1024 + 1, 64 * 1024);
            c.exec(u"PRAGMA cache_size = %1"_s.arg(-kib));
        }
        {
            QSqlQuery q = c.exec(depth == CheckDepth::Quick ? u"PRAGMA quick_check"_s : u"PRAGMA integrity_check"_s);
            while (found.isEmpty() && Db::next(q)) {
                QString line = q.value(0).toString();
                if (line == u"ok"_s)
                    break;
                // The first problem comes after a line naming the schema it is in.
                if (line.startsWith(u"*** "_s))
                    line = line.section(u'\n', 1);
                found = FirstLine(line);
            }
        }
        c.close();
        return found;
    } catch (const Db::Error &e) {
        c.close();
        if (IsDamageError(e))
            return FirstLine(e.message());
        throw;
    }
}

QString DamageBehind(const QString &file, const Db::Error &e)
{
    const int primary = e.code() & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || DataFileMissing(file))
        return {};
    // The check's own words say more than the failing statement's (which may name another file).
    QString found;
    try {
        found = DamageFound(file, CheckDepth::Quick);
    } catch (const Db::Error &) {
        // The check failed as the work did: the work's own failure tells it.
    }
    if (found.isEmpty() && IsDamageError(e))
        found = FirstLine(e.message());
    return found;
}

RepairOutcome RepairDatabase(const QString &file)
{
    if (DataFileMissing(file))
        return {RepairOutcome::Missing, {}};
    try {
        Db::Connection c(u"FDSQLiteValidate1"_s);
        c.setDatabase(file);
        c.vacuum();
        c.close();
    } catch (const Db::Error &e) {
        const QString damage = DamageBehind(file, e);
        if (!damage.isEmpty())
            return {RepairOutcome::Damaged, damage};
        return {RepairOutcome::Failed, Db::userMessage(e)};
    }
    // The rebuild copies what it can read; only the check tells whether the file is whole now.
    try {
        const QString damage = DamageFound(file, CheckDepth::Thorough);
        if (!damage.isEmpty())
            return {RepairOutcome::Damaged, damage};
    } catch (const Db::Error &e) {
        return {RepairOutcome::Failed, Db::userMessage(e)};
    }
    return {RepairOutcome::Done, {}};
}
