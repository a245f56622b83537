#include "catalogue/Causes.h"

#include <sqlite3.h>

#include <utility>

using namespace Qt::StringLiterals;

namespace Causes {

namespace {
const QString kDetail = u"\n\n詳細: "_s;

// A sentence of ours has kana or Japanese punctuation; SQLite's text is English (a name it
// quotes may be in kanji).
bool inOurWords(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x3000 && c.unicode() <= 0x30ff)
            return true;
    return false;
}

// The cause in Japanese and SQLite's text ("" when the cause is ours alone).
std::pair<QString, QString> split(const Db::Error &e)
{
    QString cause = Db::userMessage(e);
    QString detail;
    const qsizetype at = cause.indexOf(kDetail);
    if (at >= 0) {
        detail = cause.mid(at + kDetail.size());
        cause.truncate(at);
    } else if (!e.readOnly() && !inOurWords(cause)) {
        // Our own English (not from SQLite): the librarian still reads Japanese first.
        detail = cause;
        cause = Db::unknownCause();
    }
    return {cause, detail};
}
} // namespace

bool numberTaken(const Db::Error &e, const QString &column)
{
    if (e.code() != SQLITE_CONSTRAINT_UNIQUE && e.code() != SQLITE_CONSTRAINT_PRIMARYKEY)
        return false;
    const QStringList named = Db::constraintColumns(e.message());
    for (const QString &c : named)
        if (c.section(u'.', -1).compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool badData(const Db::Error &e)
{
    if (e.endsOperation())
        return false;
    switch (e.code() & 0xff) {
    case 0: // our own checks
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return true;
    }
    return false;
}

QString told(const QString &head, const Db::Error &e, const QString &tail)
{
    const auto [cause, detail] = split(e);
    return head + cause + tail + (detail.isEmpty() ? QString() : kDetail + detail);
}

QString told(const QString &head, const QString &cause, const QString &tail)
{
    if (cause.isEmpty() || inOurWords(cause))
        return head + cause + tail;
    return head + Db::unknownCause() + tail + kDetail + cause;
}

QString line(const QString &head, const Db::Error &e)
{
    const auto [cause, detail] = split(e);
    return head + cause + (detail.isEmpty() ? QString() : u"\r\n詳細: "_s + detail);
}

Db::Error retold(const QString &head, const Db::Error &e, const QString &tail)
{
    return Db::Error(told(head, e, tail), e.readOnly(), e.code());
}

} // namespace Causes
