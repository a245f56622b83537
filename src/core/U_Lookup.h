#pragma once
// The looked-up bibliographic record every look-up fills before the fill rule writes it into a
// book row, and the text cuts the look-ups read their answers with.
#include <QString>
#include <QUrl>

struct TLookupRecord
{
    QString syomei1;    // series title
    QString syomei2;    // title; a look-up is a hit only when it is not empty
    QString syomei3;    // subtitle or volume title
    QString volume;     // volume designation, third part of the call number
    QString cyosya1;
    QString cyosya2;
    QString cyosya3;
    QString cyosya4;
    QString key1;       // title reading
    QString key2;       // author reading(s)
    QString syuppansya;
    QString syuppannen;
    QString ookisa;
    QString pageSuu;
    QString kakaku;
    QString URL;        // also the address other screens open in the browser
    QString NDC;
    QString ISBN;       // the ISBN that was looked up
    QString kenmei1;
};

extern TLookupRecord LookupRecord;

// Empties every member but the ISBN, which the ISBN look-ups set themselves.
void ClearLookupRecord();

// Consuming cuts: each removes from the working text what it has read past, so successive
// calls return successive occurrences and the order of the calls matters.

// The text after the first `tag` up to the matching closing tag ("<dc:title>" closes with
// "</dc:title>"); the working text keeps what follows the opening tag.
QString ExtractTagText(QString &work, const QString &tag);
// The same with a given start and end marker.
QString ExtractBetween(QString &work, const QString &start, const QString &end);
// Moves past the first character of `outer`, then reads `inner` as ExtractTagText does.
QString ExtractNestedTagText(QString &work, const QString &outer, const QString &inner);
// The text of the first element `name` ("dcterms:issued"), whatever attributes its opening tag
// carries, up to its closing tag; the working text keeps what follows the opening tag.
QString ExtractElementText(QString &work, const QString &name);
// A value as it stands in an XML answer with its character references resolved, once:
// "&amp;lt;" gives "&lt;". A reference the XML standard does not know stays as written.
QString DecodeXmlEntities(const QString &text);
// The JSON string value after `marker` up to its closing double quote, its escapes resolved.
QString ExtractJsonString(QString &work, const QString &marker);
// The marker of a JSON text member: "key":"
QString JsonKeyMarker(const QString &key);

// The digits of the first number of a price text. A comma or blank before exactly three digits
// separates thousands ("1,650円+税" gives 1650); a second number, such as the price with tax in
// "1500円(税込1650円)", is not run into the first. A price in another currency than the yen
// ("US$9.99", "EUR 20") gives nothing: its digits are no yen price.
QString PriceDigits(const QString &price);

// The class column's value of a reduced NDC text (digits and commas) for a book row: the class
// cut down to its tens, the text keeping its place value ("00763" of 007.63 gives 0, "9136"
// gives 910, "49" gives 40); 0 for a text that is not a number.
QString NdcClassOfBook(const QString &ndc);

// Splits an author list at "/" into the four authors; the fourth keeps any further slashes.
void SplitAuthors(const QString &list, TLookupRecord &r);

// A downloaded answer as UTF-8 text (a byte-order mark skipped), each line ended with CR LF.
QString ReadAnswerFile(const QString &file);

// An address from a base address and an already percent-encoded path and query.
QUrl WebAddress(const QString &base, const QString &encodedPathAndQuery);
// A value percent-encoded for a query (UTF-8).
QString UrlEncode(const QString &value);

// Failure messages of the look-ups; the bulk pass (LookupSilentFlg 1) runs unattended, so they
// are not shown then.
void LookupMessage(const QString &text, const QString &caption = {});
