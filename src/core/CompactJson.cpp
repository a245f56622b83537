/*
 * Checks JSON text with a recursive-descent reader and rewrites it compactly in the same pass.
 * document() skips a leading byte-order mark, reads one value and succeeds only if nothing but
 * blanks follows it. value() hands off to the container, string, literal or number reader. Each of
 * these appends its compact form to out as it consumes input. Any failure returns false at once,
 * and CompactJson then discards the partial output.
 */
#include "core/CompactJson.h"

using namespace Qt::StringLiterals;

namespace {

class Reader
{
public:
    // Only a reference to the text is kept, so the text must outlive the reader; CompactJson's
    // parameter does.
    explicit Reader(const QString &text) : s(text) {}

    bool document()
    {
        if (i < s.size() && s.at(i) == QChar(0xFEFF))
            ++i;
        if (!value())
            return false;
        blanks();
        // Any non-blank text after the value, such as a second value, makes the document fail.
        return i == s.size();
    }

    QString out;

private:
    const QString &s;
    qsizetype i = 0;
    int depth = 0;

    void blanks()
    {
        // Only space, tab, newline and carriage return count as blanks.
        while (i < s.size() && (s.at(i) == u' ' || s.at(i) == u'\t' || s.at(i) == u'\n' || s.at(i) == u'\r'))
            ++i;
    }

    bool take(QChar c)
    {
        blanks();
        if (i < s.size() && s.at(i) == c) {
            ++i;
            return true;
        }
        return false;
    }

    bool value()
    {
        blanks();
        if (i >= s.size())
            return false;
        const QChar c = s.at(i);
        if (c == u'{')
            return container(u'{', u'}', true);
        if (c == u'[')
            return container(u'[', u']', false);
        if (c == u'"')
            return string();
        // Literals are matched by prefix alone; in "[truex]", "true" is taken here and the array
        // then fails at take(']') on the 'x'.
        for (const QString &word : {u"true"_s, u"false"_s, u"null"_s}) {
            if (QStringView(s).mid(i).startsWith(word)) {
                out += word;
                i += word.size();
                return true;
            }
        }
        // Anything else, such as a lone '+' or a leading '.', fails in number().
        return number();
    }

    bool container(QChar open, QChar close, bool members)
    {
        // Nesting deeper than 512 levels fails, which bounds the recursion.
        if (++depth > 512)
            return false;
        ++i;
        out += open;
        // An empty {} or [] closes at once. Otherwise members are read until no comma follows, so
        // "[1,]" fails when value() meets the ']'.
        if (!take(close)) {
            do {
                if (members) {
                    blanks();
                    // Keys must be strings and go through string(), so they are escaped exactly
                    // like string values.
                    if (i >= s.size() || s.at(i) != u'"' || !string() || !take(u':'))
                        return false;
                    out += u':';
                }
                if (!value())
                    return false;
                if (take(u','))
                    out += u',';
                else
                    break;
            } while (true);
            if (!take(close))
                return false;
        }
        out += close;
        --depth;
        return true;
    }

    bool string()
    {
        // Called with i on the opening quote, which value() or container() has already checked.
        ++i; // the opening quote
        out += u'"';
        while (i < s.size()) {
            const QChar c = s.at(i++);
            if (c == u'"') {
                out += u'"';
                return true;
            }
            // Raw characters go through put(), which escapes the quote, the backslash and the five
            // named control characters.
            if (c != u'\\') {
                put(c);
                continue;
            }
            if (i >= s.size())
                return false;
            const QChar e = s.at(i++);
            switch (e.unicode()) {
            case '"': put(u'"'); break;
            case '\\': put(u'\\'); break;
            // An escaped slash comes out as a bare '/', because put() does not escape it.
            case '/': put(u'/'); break;
            case 'b': put(u'\b'); break;
            case 'f': put(u'\f'); break;
            case 'n': put(u'\n'); break;
            case 'r': put(u'\r'); break;
            case 't': put(u'\t'); break;
            case 'u': {
                if (i + 4 > s.size())
                    return false;
                bool ok = false;
                const ushort code = s.mid(i, 4).toUShort(&ok, 16);
                if (!ok)
                    return false;
                i += 4;
                put(QChar(code));
                break;
            }
            default:
                return false;
            }
        }
        // The text ended before the closing quote.
        return false;
    }

    void put(QChar c)
    {
        switch (c.unicode()) {
        case '"': out += u"\\\""_s; break;
        case '\\': out += u"\\\\"_s; break;
        case '\b': out += u"\\b"_s; break;
        case '\t': out += u"\\t"_s; break;
        case '\n': out += u"\\n"_s; break;
        case '\f': out += u"\\f"_s; break;
        case '\r': out += u"\\r"_s; break;
        // Every other character, other control characters included, is copied unchanged.
        default: out += c;
        }
    }

    bool number()
    {
        const qsizetype start = i;
        auto digits = [this] {
            const qsizetype from = i;
            while (i < s.size() && s.at(i) >= u'0' && s.at(i) <= u'9')
                ++i;
            return i > from;
        };
        // An optional minus, then at least one digit; a plus sign is accepted only in the
        // exponent.
        if (i < s.size() && s.at(i) == u'-')
            ++i;
        if (!digits())
            return false;
        if (i < s.size() && s.at(i) == u'.') {
            ++i;
            if (!digits())
                return false;
        }
        if (i < s.size() && (s.at(i) == u'e' || s.at(i) == u'E')) {
            ++i;
            if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
                ++i;
            if (!digits())
                return false;
        }
        // The number is copied exactly as written, so "1.50" and "1E+2" keep their form.
        out += QStringView(s).mid(start, i - start);
        return true;
    }
};

} // namespace

std::optional<QString> CompactJson(const QString &text)
{
    Reader r(text);
    if (!r.document())
        return std::nullopt;
    // out is returned only when document() succeeded, so it always holds a complete rewrite.
    return r.out;
}
