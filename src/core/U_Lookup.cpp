/*
 * Holds the shared look-up record, the text cuts that look-ups use to pull values out of raw XML
 * or JSON answers, and the step that writes the record into a catalogue row. The extract helpers
 * take the working text by reference and cut it from the front, so each call starts where the
 * previous one stopped reading. SetBookData is the last step: it normalises the price, ISBN and
 * NDC, fills only the empty columns of BOOK or Book2 between edit and post, and cancels the edit
 * if anything throws. LookupMessage keeps its dialogs quiet during the unattended bulk pass.
 */
#include "core/U_Lookup.h"

#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Dialogs.h"
#include "platform/Http.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

TLookupRecord LookupRecord;

// Assigning a fresh record clears every member at once. The ISBN is saved first and restored
// afterwards, so the key of a look-up that is already under way survives.
void ClearLookupRecord()
{
    const QString isbn = LookupRecord.ISBN;
    LookupRecord = TLookupRecord();
    LookupRecord.ISBN = isbn;
}

QString ExtractTagText(QString &work, const QString &tag)
{
    // The closing tag is built by putting "</" in front of the opening tag with its first
    // character removed: "<dc:title>" gives "</dc:title>".
    return ExtractBetween(work, tag, u"</"_s + tag.mid(1));
}

QString ExtractBetween(QString &work, const QString &start, const QString &end)
{
    const qsizetype at = work.indexOf(start);
    if (at < 0)
        return {};
    // The start marker is cut off even when no end marker follows. On a missing end, the text is
    // still consumed up to and including the start, and the result is empty.
    work.remove(0, at + start.size());
    const qsizetype stop = work.indexOf(end);
    return stop < 0 ? QString() : work.left(stop);
}

QString ExtractNestedTagText(QString &work, const QString &outer, const QString &inner)
{
    const qsizetype at = work.indexOf(outer);
    if (at < 0)
        return {};
    // Only the first character of outer is removed, so outer marks where the search for inner
    // begins.
    work.remove(0, at + 1);
    return ExtractTagText(work, inner);
}

QString ExtractElementText(QString &work, const QString &name)
{
    const QString open = u'<' + name;
    qsizetype from = 0;
    for (;;) {
        // The search repeats until the name is followed by '>' or by whitespace. For "dc:title",
        // "<dc:title lang=…>" is accepted. A name found at the very end of the text fails the test
        // and the search goes on, so the result is then empty.
        const qsizetype at = work.indexOf(open, from);
        if (at < 0)
            return {};
        from = at + open.size();
        // "<dcterms:issuedX" is another element.
        if (from < work.size() && (work.at(from) == u'>' || work.at(from).isSpace()))
            break;
    }
    const qsizetype gt = work.indexOf(u'>', from);
    if (gt < 0)
        return {};
    // A self-closing tag such as "<x/>" has a slash right before '>'. It has no text, so the
    // opening tag is consumed and an empty result is returned. gt lies past the '<', so gt - 1 is
    // in range.
    const bool empty = work.at(gt - 1) == u'/';
    work.remove(0, gt + 1);
    if (empty)
        return {};
    // The closing tag is matched exactly as "</name>", with no spaces inside.
    const qsizetype stop = work.indexOf(u"</"_s + name + u'>');
    return stop < 0 ? QString() : work.left(stop);
}

QString ExtractJsonString(QString &work, const QString &marker)
{
    const qsizetype at = work.indexOf(marker);
    if (at < 0)
        return {};
    work.remove(0, at + marker.size());
    // An escaped quote (\") belongs to the value; only a bare quote ends it.
    QString out;
    for (qsizetype i = 0; i < work.size(); ++i) {
        const QChar c = work.at(i);
        if (c == u'"')
            return out;
        // A backslash that is the very last character is kept as it is. Any other backslash
        // consumes two characters.
        if (c != u'\\' || i + 1 == work.size()) {
            out += c;
            continue;
        }
        const QChar e = work.at(++i);
        switch (e.unicode()) {
        case 'b': out += u'\b'; break;
        case 't': out += u'\t'; break;
        case 'n': out += u'\n'; break;
        case 'f': out += u'\f'; break;
        case 'r': out += u'\r'; break;
        default: out += e; break;
        }
    }
    // Reaching the end without a bare quote means the value never closed. The result is empty,
    // although the text up to the marker has already been cut away.
    return {};
}

QString DecodeXmlEntities(const QString &text)
{
    // Without an ampersand there can be no reference, so the text is returned unchanged and no
    // regex work is done.
    if (!text.contains(u'&'))
        return text;
    // Decimal references allow up to seven digits and hex references up to six, so a number can
    // exceed 0x10FFFF; the range is checked below.
    static const QRegularExpression reference(u"&(amp|lt|gt|quot|apos|#[0-9]{1,7}|#[xX][0-9A-Fa-f]{1,6});"_s);
    QString out;
    qsizetype from = 0;
    // One pass over the raw text: what a reference gives is not read again.
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(1);
        QString value;
        if (name == u"amp"_s)
            value = u"&"_s;
        else if (name == u"lt"_s)
            value = u"<"_s;
        else if (name == u"gt"_s)
            value = u">"_s;
        else if (name == u"quot"_s)
            value = u"\""_s;
        else if (name == u"apos"_s)
            value = u"'"_s;
        else {
            bool ok = false;
            const bool hex = name.at(1) == u'x' || name.at(1) == u'X';
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Only characters XML allows: no NUL, no surrogate halves, nothing past Unicode.
            if (!ok || code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
                continue;
            const char32_t c = code;
            value = QString::fromUcs4(&c, 1);
        }
        // Copies the raw text between the previous match and this one, then the replacement. For
        // "a&amp;b" this gives "a" and "&" here, and "b" after the loop.
        out += QStringView(text).mid(from, m.capturedStart() - from);
        out += value;
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

// For the key "title" the marker is "title":" including the quotes, the form ExtractJsonString
// searches for.
QString JsonKeyMarker(const QString &key) { return u"\""_s + key + u"\":\""_s; }

namespace {
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
} // namespace

namespace {
// A currency sign or code of another currency than the yen.
bool otherCurrency(const QString &price)
{
    // The lookbehind and lookahead stop a code inside a longer Latin word from matching: "USD 9"
    // matches, "USDX" does not.
    static const QRegularExpression other(
        u"[$＄£￡€₩￦]|ドル|ユーロ|ポンド|ウォン|人民元|"
        "(?<![A-Za-z])(?:USD|EUR|GBP|CNY|RMB|KRW|TWD|HKD|AUD|CAD|NZD|CHF|SGD|INR|THB|DEM|FRF)(?![A-Za-z])"_s);
    return other.match(price).hasMatch();
}
} // namespace

QString PriceDigits(const QString &price)
{
    if (otherCurrency(price))
        return {};
    const qsizetype n = price.size();
    qsizetype i = 0;
    while (i < n && !isAsciiDigit(price.at(i)))
        ++i;
    QString out;
    while (i < n) {
        const QChar c = price.at(i);
        if (isAsciiDigit(c)) {
            out += c;
            ++i;
            continue;
        }
        // A comma or blank counts as a thousands separator only when exactly three digits follow
        // it and then a non-digit or the end. In "1,650円" the comma is skipped. "1,65円" and
        // "1,6500" both stop at 1.
        const bool separator = (c == u',' || c == u' ') && i + 3 < n && isAsciiDigit(price.at(i + 1))
            && isAsciiDigit(price.at(i + 2)) && isAsciiDigit(price.at(i + 3))
            && (i + 4 == n || !isAsciiDigit(price.at(i + 4)));
        // Any other character, a decimal point for one, ends the number: "9.99" gives 9.
        if (!separator)
            break;
        ++i;
    }
    return out;
}

QString NdcClassOfBook(const QString &ndc)
{
    static const QRegularExpression digits(u"^[0-9]+$"_s);
    // Short texts count from the units: 49 is class 049. Longer ones already stand at their
    // place, leading zeros included, which reading them as a number would lose.
    const QString n = digits.match(ndc).hasMatch() ? ndc.rightJustified(3, u'0') : u"000"_s;
    // The first two digits plus a zero give the tens class, and toInt drops the leading zeros. "4"
    // becomes "004", then "000", giving 0. "513" gives 510. Text containing a comma fails the
    // digit test and gives 0.
    return QString::number(QString(n.left(2) + u'0').toInt());
}

void SplitAuthors(const QString &list, TLookupRecord &r)
{
    // cyosya1 to cyosya3 are filled in order from the slash-separated pieces. When the list runs
    // out early, the last member reached takes the remainder and the later members keep their
    // values: "A/B" sets cyosya1 and cyosya2 only.
    QString rest = list;
    QString *authors[] = {&r.cyosya1, &r.cyosya2, &r.cyosya3};
    for (QString *a : authors) {
        const qsizetype slash = rest.indexOf(u'/');
        if (slash < 0) {
            *a = rest;
            return;
        }
        *a = rest.left(slash);
        rest.remove(0, slash + 1);
    }
    // Reached only after three slashes: the fourth author gets everything after the third.
    r.cyosya4 = rest;
}

QString ReadAnswerFile(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = f.readAll();
    // A UTF-8 byte-order mark is dropped so that it does not become the first character of the
    // first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    static const QRegularExpression lineBreak(u"\r\n|\r|\n"_s);
    QStringList lines = QString::fromUtf8(bytes).split(lineBreak);
    // The final line break leaves an empty last piece, which is dropped so that no extra CR LF is
    // added. An empty file gives an empty string.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QString text;
    for (const QString &line : std::as_const(lines))
        text += line + u"\r\n"_s;
    return text;
}

QUrl WebAddress(const QString &base, const QString &encodedPathAndQuery)
{
    // With StrictMode the already-encoded text is taken as it is. An invalid character gives an
    // invalid QUrl instead of being encoded a second time.
    return QUrl::fromEncoded(QString(base + encodedPathAndQuery).toUtf8(), QUrl::StrictMode);
}

QString UrlEncode(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

void LookupMessage(const QString &text, const QString &caption)
{
    // Any value other than 1 shows the box.
    if (LookupSilentFlg != 1)
        Dialogs::instance().information(nullptr, text, caption);
}

void TDM::SetBookData(const QString &target)
{
    const bool book = target == u"Book"_s;
    // The target "Book" writes into BOOK; any other value writes into Book2, whose ISBN and
    // class-digit columns have other names.
    DataSet *ds = book ? BOOK : Book2;
    TLookupRecord &r = LookupRecord;

    // The price is cut to its yen digits before the fill. A foreign price becomes empty and so
    // leaves the column as it is.
    r.kakaku = PriceDigits(r.kakaku);
    ds->edit();
    try {
        auto fill = [ds](const QString &column, const QString &value) {
            // A member the answer lacked leaves the column as it is (NULL stays NULL).
            if (!value.isEmpty() && ds->fieldByName(column).asString().isEmpty())
                ds->setValue(column, value);
        };
        fill(u"syomei1"_s, r.syomei1);
        fill(u"syomei2"_s, r.syomei2);
        fill(u"syomei3"_s, r.syomei3);
        fill(u"key1"_s, ToHalfWidth(r.key1));
        fill(u"key2"_s, ToHalfWidth(r.key2));
        fill(u"cyosya1"_s, r.cyosya1);
        fill(u"cyosya2"_s, r.cyosya2);
        fill(u"cyosya3"_s, r.cyosya3);
        fill(u"cyosya4"_s, r.cyosya4);
        fill(u"syuppansya"_s, r.syuppansya);
        fill(u"syuppannen"_s, ToHalfWidth(r.syuppannen));
        fill(u"ookisa"_s, ToHalfWidth(r.ookisa));
        fill(u"pageSuu"_s, ToHalfWidth(r.pageSuu));
        fill(u"kakaku"_s, ToHalfWidth(r.kakaku));
        fill(u"kenmei1"_s, r.kenmei1);
        if (Http::isWebUrl(QUrl(r.URL)))
            fill(u"URL"_s, r.URL);

        // A 10-digit ISBN is turned into 13 digits by passing "978" plus its first nine digits to
        // CalcISBN13; the old check digit is dropped.
        if (r.ISBN.size() == 10)
            r.ISBN = CalcISBN13(u"978"_s + r.ISBN.left(9));
        // Unlike the filled columns, the ISBN always overwrites the column. It is cut to
        // ISBNLength, which MakeRegRows sets to 12 or 13.
        ds->setValue(book ? u"ISBN"_s : u"ISBN2"_s, r.ISBN.left(ISBNLength));

        static const QRegularExpression notNdc(u"[^,0-9]"_s);
        // Only digits and commas remain, so "913.6" becomes "9136".
        r.NDC.remove(notNdc);
        // The class columns are written only while NDC_ID is still empty, so a class that is
        // already set is kept.
        if (!r.NDC.isEmpty() && ds->fieldByName(u"NDC_ID"_s).asString().isEmpty()) {
            const QChar first = r.NDC.at(0);
            // The first digit is the main class, 0 to 9. A leading comma gives 0.
            ds->setValue(book ? u"yobi1_ID"_s : u"yobi1"_s, first.isDigit() ? first.digitValue() : 0);
            if (book) {
                ds->setValue(u"NDC_ID"_s, NdcClassOfBook(r.NDC));
            } else {
                // Written as text: a comma among the first two characters is refused here.
                ds->setValue(u"NDC_ID"_s, QString(r.NDC.left(2) + u'0'));
            }
            // A record without readings has blanks in their place: the call number then has no
            // reading's initial rather than a blank one.
            const QString initial = r.key2.left(1).trimmed();
            // The call number joins the first three NDC characters, the reading's initial and the
            // volume with hyphens: NDC "9136", key2 "K…" and volume "2" give "913-K-2".
            ds->setValue(u"seikyu"_s, QString(r.NDC.left(3) + u'-' + initial + u'-' + r.volume));
        }
        // biko gets the reduced NDC text whether or not the class columns were written, but only
        // when biko is empty.
        fill(u"biko"_s, r.NDC);
        ds->post();
    } catch (...) {
        // Nothing half-filled stays behind in the row being edited.
        ds->cancel();
        // The exception is rethrown after cancel, so the caller still sees the failure.
        throw;
    }
}
