#include "platform/RichTextFile.h"

#include "platform/Db.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace RichTextFile {

bool load(const QString &file, QTextEdit *edit)
{
    QFile f(file);
    // A missing file returns false before any open, so the edit is untouched; a file that exists
    // but cannot be opened throws instead.
    if (!f.exists())
        return false;
    if (!f.open(QIODevice::ReadOnly))
        throw Db::Error(u"%1 を読み込めません。"_s.arg(QDir::toNativeSeparators(file)));
    const QByteArray bytes = f.readAll();
    // Files kept by the earlier Windows program are RTF: their text is kept, their layout is not.
    if (bytes.startsWith("{\\rtf")) {
        edit->setPlainText(rtfToPlainText(bytes));
        return true;
    }
    const QString text = QString::fromUtf8(bytes);
    if (Qt::mightBeRichText(text))
        edit->setHtml(text);
    else
        edit->setPlainText(text);
    return true;
}

void save(const QString &file, const QTextEdit *edit)
{
    QSaveFile f(file);
    // Short-circuiting writes only after a successful open and commits only after a successful
    // write; any failure leaves the old file as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(edit->toHtml().toUtf8()) < 0 || !f.commit())
        throw Db::Error(u"%1 を保存できません。"_s.arg(QDir::toNativeSeparators(file)));
}

QString rtfToPlainText(const QByteArray &rtf)
{
    QString out;
    QByteArray pending; // bytes of \'hh escapes, decoded together since CP932 uses two per character
    auto flush = [&] {
        if (!pending.isEmpty()) {
            out += Text::decodeCp932(pending);
            pending.clear();
        }
    };
    struct Group { bool skip; int uc; };
    // The bottom group is never removed, so groups.last() stays valid even when the braces do not
    // balance.
    QVector<Group> groups{{false, 1}};
    int skipChars = 0; // fallback characters after a \uN
    const qsizetype n = rtf.size();
    for (qsizetype i = 0; i < n;) {
        const char c = rtf.at(i);
        Group &g = groups.last();
        if (c == '{') {
            flush();
            // A nested group inherits its parent's skip flag and uc count, so everything inside a
            // skipped destination is dropped until the matching brace.
            groups.append({g.skip, g.uc});
            ++i;
            continue;
        }
        if (c == '}') {
            flush();
            if (groups.size() > 1)
                groups.removeLast();
            ++i;
            continue;
        }
        if (c == '\\' && i + 1 < n) {
            const char d = rtf.at(i + 1);
            if (d == '\'' && i + 3 < n) {
                bool ok = false;
                // For example, \'82 gives the byte 0x82 and moves i four places; bad hex leaves ok
                // false and appends nothing.
                const char byte = char(rtf.mid(i + 2, 2).toInt(&ok, 16));
                i += 4;
                if (skipChars > 0) {
                    --skipChars;
                    continue;
                }
                if (ok && !g.skip)
                    pending.append(byte);
                continue;
            }
            if (d == '\\' || d == '{' || d == '}') {
                flush();
                if (!g.skip)
                    out += QChar(u'\0' + d);
                i += 2;
                continue;
            }
            if (d == '*') {
                g.skip = true;
                i += 2;
                continue;
            }
            if (!std::isalpha(uchar(d))) { // other control symbols (\~, \-, line ends)
                i += 2;
                continue;
            }
            qsizetype j = i + 1;
            while (j < n && std::isalpha(uchar(rtf.at(j))))
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < n && (rtf.at(k) == '-' || std::isdigit(uchar(rtf.at(k))))) {
                ++k;
                while (k < n && std::isdigit(uchar(rtf.at(k))))
                    ++k;
            }
            const int param = rtf.mid(j, k - j).toInt();
            if (k < n && rtf.at(k) == ' ')
                ++k;
            i = k;
            flush();
            // Destination words and uc are checked before g.skip, so they take effect even inside
            // a skipped group.
            if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict"
                || word == "header" || word == "footer")
                g.skip = true;
            else if (word == "uc")
                g.uc = param;
            else if (g.skip)
                continue;
            else if (word == "par" || word == "line")
                out += u'\n';
            else if (word == "tab")
                out += u'\t';
            else if (word == "u") {
                // The parameter is signed 16-bit: -3913 + 65536 = 61623. The next g.uc fallback
                // characters are skipped.
                out += QChar(char16_t(param < 0 ? param + 65536 : param));
                skipChars = g.uc;
            }
            continue;
        }
        ++i;
        // Raw line breaks in RTF carry no text; breaks come only from \par and \line.
        if (c == '\r' || c == '\n')
            continue;
        if (skipChars > 0) {
            --skipChars;
            continue;
        }
        flush();
        if (!g.skip)
            out += QChar::fromLatin1(c);
    }
    flush();
    while (out.endsWith(u'\n'))
        out.chop(1);
    return out;
}

} // namespace RichTextFile
