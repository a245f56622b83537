/*
 * Turns national library answers into LookupRecord values and into rows of the title-search work
 * table. An ISBN look-up (NDLN) fetches the OpenSearch answer, picks one item with NdlIsbnItem and
 * reads it with NDLNA. It then asks for that book's detailed record through NDLNB, whose
 * ParseNdlDetail overwrites only the values it finds, and the record is written into the target
 * row. A title search (NDLN2) instead recreates wk and stores one row per hit. The parsers read
 * each tag from a fresh copy of the answer, because successive cuts of one copy return successive
 * elements.
 */
#include "core/U_DM_NDL.h"

#include "core/Endpoints.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Http.h"
#include "platform/Paths.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

// Shown when an ISBN look-up or a title search yields nothing.
const QString kNotFound = u"国会図書館からの引当が出来ませんでした。"_s;
// Book ids of the national library's own catalogue; the other catalogues of the answer
// (R100000136 and the like) describe the same book in their own words.
const QString kOwnCatalogue = u"R100000002-"_s;

QString asciiLower(const QString &s)
{
    // Only ASCII capitals change; full-width and other letters pass as they are.
    QString out = s;
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

// Removes the working text up to and including the marker, when it is there.
void cutThrough(QString &work, const QString &marker)
{
    const qsizetype at = work.indexOf(marker);
    if (at >= 0)
        work.remove(0, at + marker.size());
}

// Joins four successive cuts with one blank between each two; missing ones leave their blanks.
template <typename Cut>
QString fourJoined(Cut cut)
{
    // Example: cuts A and B followed by two empty ones give "A B  ", with both trailing blanks
    // kept.
    QStringList parts;
    for (int i = 0; i < 4; ++i)
        parts << cut();
    return parts.join(u' ');
}

void setIfFound(QString &member, const QString &value)
{
    // An empty value keeps what the member already held, so the detailed record adds to the short
    // one without blanking it.
    if (!value.isEmpty())
        member = value;
}

// The cuts of the answers, each value with its character references resolved.
QString tagText(QString &work, const QString &tag) { return DecodeXmlEntities(ExtractTagText(work, tag)); }
QString between(QString &work, const QString &start, const QString &end)
{
    return DecodeXmlEntities(ExtractBetween(work, start, end));
}
QString nestedTagText(QString &work, const QString &outer, const QString &inner)
{
    return DecodeXmlEntities(ExtractNestedTagText(work, outer, inner));
}

// An extent that gives only the size ("31cm", "26×21 cm"), as picture books and scores have.
bool sizeOnly(const QString &extent)
{
    // Example: 31cm, 26×21 cm and 26x21cm match, but 254p does not. The callers lower-case the
    // text first, so CM matches too.
    static const QRegularExpression size(u"^\\s*[0-9.]+\\s*(?:[x×]\\s*[0-9.]+\\s*)?cm\\s*$"_s);
    return size.match(extent).hasMatch();
}

} // namespace

QString NdlBookPrefix() { return endpoints().ndlBase + u"/books/"_s; }

QString NdlBookId(const QString &item)
{
    QString w = item;
    return between(w, u"<link>"_s + NdlBookPrefix(), u"</link>"_s);
}

QString NdlIsbnItem(const QString &answer)
{
    QString w = answer;
    QString first;
    bool any = false;
    // Items are taken in order. The first item from the library's own catalogue is returned at
    // once; otherwise the first item is kept as the fallback.
    while (w.contains(u"<item>"_s)) {
        const QString item = ExtractTagText(w, u"<item>"_s);
        if (NdlBookId(item).startsWith(kOwnCatalogue))
            return item;
        if (!any)
            first = item;
        any = true;
    }
    // An answer with no items at all is returned whole, so the parser still gets the full text.
    return any ? first : answer;
}

void TDM::NDLMKQry()
{
    // Dropping the table first clears every row of the previous search; NDLTB must be closed
    // before this, as NDLN2 does.
    FDConnectionHM.runScript(u"Drop Table if exists wk;\n"
                             "Create Table wk(\n"
                             "syomei Char(100),\n"
                             "cyosya Char(100),\n"
                             "publisher Char(100),\n"
                             "URL Char(100),\n"
                             "ISBN Char(100),\n"
                             "token Char(100),\n"
                             "publicDate,\n"
                             "memo TEXT,  /* 追加 */\n"
                             "ksno Char(20)\n"
                             ");"_s);
}

void TDM::NDLNA(const QString &text)
{
    ClearLookupRecord();
    TLookupRecord &r = LookupRecord;
    QString w = text;
    // Each tag is read from a fresh copy w of the text, because reading consumes that copy.
    r.syomei1 = tagText(w, u"<dcndl:seriesTitle>"_s);

    w = text;
    // "Clean Architecture : 達人に学ぶ…" is split at the colon; the blanks around it are no part
    // of either title.
    const QString title = tagText(w, u"<dc:title>"_s);
    const qsizetype colon = title.indexOf(u':');
    if (colon >= 0) {
        r.syomei2 = title.left(colon).trimmed();
        // The volume follows the subtitle after one blank; the outer trimmed removes that blank
        // when either part is empty.
        r.syomei3 = QString(title.mid(colon + 1).trimmed() + u' ' + tagText(w, u"<dcndl:volume>"_s)).trimmed();
    } else {
        r.syomei2 = title.trimmed();
        r.syomei3 = tagText(w, u"<dcndl:volume>"_s).trimmed();
    }

    w = text;
    r.key1 = tagText(w, u"<dcndl:titleTranscription>"_s);

    w = text;
    // Successive cuts of the same copy give the first four creators; when there are fewer, the
    // rest stay empty.
    r.cyosya1 = tagText(w, u"<dc:creator>"_s);
    r.cyosya2 = tagText(w, u"<dc:creator>"_s);
    r.cyosya3 = tagText(w, u"<dc:creator>"_s);
    r.cyosya4 = tagText(w, u"<dc:creator>"_s);

    w = text;
    r.key2 = fourJoined([&w] { return tagText(w, u"<dcndl:creatorTranscription>"_s); });

    w = text;
    r.syuppansya = tagText(w, u"<dc:publisher>"_s);
    w = text;
    // The older host writes the date with an xsi:type attribute.
    r.syuppannen = ToHalfWidth(DecodeXmlEntities(ExtractElementText(w, u"dcterms:issued"_s)));
    w = text;
    r.kakaku = ToHalfWidth(tagText(w, u"<dcndl:price>"_s));

    w = text;
    QString ndc;
    // NDC10 is tried first, then NDC9, NDC8 and the bare NDC, stopping at the first one found.
    for (const char *type : {"NDC10", "NDC9", "NDC8", "NDC"}) {
        if (!ndc.isEmpty())
            break;
        ndc = between(w, u"<dc:subject xsi:type=\"dcndl:"_s + QLatin1StringView(type) + u"\">"_s,
                             u"</dc:subject>"_s);
    }
    r.NDC = ToHalfWidth(ndc);

    w = text;
    // Example: "254p ; 21cm" gives pageSuu "254p ". The semicolon and the blank after it are then
    // removed, which leaves ookisa as "21".
    QString e = asciiLower(ToHalfWidth(tagText(w, u"<dc:extent>"_s)));
    const qsizetype semi = e.indexOf(u';');
    if (semi >= 0) {
        r.pageSuu = e.left(semi);
        e.remove(0, semi + 2);
        const qsizetype cm = e.indexOf(u"cm"_s);
        if (cm >= 0)
            e.remove(cm, 2);
        r.ookisa = e;
    } else if (sizeOnly(e)) {
        r.ookisa = e.remove(u"cm"_s).trimmed();
    } else {
        r.pageSuu = e;
    }
}

void ParseNdlDetail(const QString &raw, TLookupRecord &r)
{
    // Commas become blanks in the whole record before any value is cut.
    const QString text = CommaToSpace(raw);
    QString w = text;
    setIfFound(r.syomei1, nestedTagText(w, u"<dcndl:seriesTitle>"_s, u"<rdf:value>"_s));

    w = text;
    const QString firstAuthor = tagText(w, u"<dc:creator>"_s);
    // The four authors are replaced only when the detail has at least one creator, so an empty
    // detail keeps the four from NDLNA.
    if (!firstAuthor.isEmpty()) {
        r.cyosya1 = firstAuthor;
        r.cyosya2 = tagText(w, u"<dc:creator>"_s);
        r.cyosya3 = tagText(w, u"<dc:creator>"_s);
        r.cyosya4 = tagText(w, u"<dc:creator>"_s);
    }

    w = text;
    auto reading = [&w] {
        return nestedTagText(w, u" <dcterms:creator>"_s, u"<dcndl:transcription>"_s);
    };
    const QString firstReading = reading();
    if (!firstReading.isEmpty()) {
        // The reading already cut serves as the first of the four, and three more are cut after
        // it. Example: readings A and B give key2 "A B  ".
        int taken = 0;
        r.key2 = fourJoined([&] { return taken++ == 0 ? firstReading : reading(); });
    }

    w = text;
    setIfFound(r.syuppansya, nestedTagText(w, u"<dcterms:publisher>"_s, u"<foaf:name>"_s));

    w = text;
    setIfFound(r.syuppannen, tagText(w, u"<dcterms:date>"_s));
    r.syuppannen = ToHalfWidth(r.syuppannen);

    w = text;
    setIfFound(r.kakaku, ToHalfWidth(tagText(w, u"<dcndl:price>"_s)));
    r.kakaku = ToHalfWidth(r.kakaku);

    w = text;
    // Unlike NDLNA, this removes the cm even without a semicolon, and an extent without a
    // semicolon goes only to ookisa.
    QString e = asciiLower(ToHalfWidth(tagText(w, u"<dcterms:extent>"_s)));
    const qsizetype semi = e.indexOf(u';');
    if (semi >= 0) {
        setIfFound(r.pageSuu, e.left(semi));
        e.remove(0, semi + 2);
    }
    const qsizetype cm = e.indexOf(u"cm"_s);
    if (cm >= 0)
        e.remove(cm, 2);
    setIfFound(r.ookisa, e);
    r.pageSuu = ToHalfWidth(r.pageSuu);
    r.ookisa = ToHalfWidth(r.ookisa);

    w = text;
    QString ndc;
    // The class is sought first as the end of a subject address closed by "/>, then as element
    // text closed by </, each time from NDC10 down to the bare NDC.
    for (const char *start : {"/ndc10/", "/ndc9/", "/ndc8/", "/ndc/"}) {
        if (ndc.isEmpty())
            ndc = between(w, QString::fromLatin1(start), u"\"/>"_s);
    }
    for (const char *type : {"NDC10", "NDC9", "NDC8", "NDC"}) {
        if (ndc.isEmpty())
            ndc = between(w, QString::fromLatin1(type) + u"\">"_s, u"</"_s);
    }
    setIfFound(r.NDC, ndc);
    r.NDC = ToHalfWidth(r.NDC);

    // kenmei1 is never overwritten here; the abstract fills it only while it is still empty.
    if (r.kenmei1.isEmpty()) {
        w = text;
        r.kenmei1 = tagText(w, u"<dcterms:abstract>"_s);
    }
}

void TDM::NDLNB(const QString &bookId, const QString &isbn, const QString &target)
{
    // The record identifier has the form oai:<host>:<book id>, with the host taken from the
    // configured service address.
    const QString host = QUrl(endpoints().ndlBase).host(QUrl::FullyEncoded);
    // The book id comes from an answer: encoded, it cannot add parameters to the request.
    const QUrl url = WebAddress(endpoints().ndlBase,
                                u"/api/oaipmh?verb=GetRecord&metadataPrefix=dcndl&identifier=oai:"_s + host + u':'
                                    + UrlEncode(bookId));
    const QString file = Paths::downloadFolder() + u"$$NDL2B"_s;
    // A failed download ends quietly here; NDLN, the caller, still writes what NDLNA read.
    if (!Http::getToFile(url, file))
        return;
    ParseNdlDetail(ReadAnswerFile(file), LookupRecord);
    // A detail without a main title shows a message but leaves the values already in LookupRecord.
    if (!LookupRecord.syomei2.isEmpty()) {
        NDLAnswer.clear();
        LookupRecord.ISBN = CalcISBN13(isbn);
        SetBookData(target);
    } else {
        LookupMessage(u"図書の引当が出来ませんでした。"_s);
    }
}

void TDM::NDLN(const QString &isbn, const QString &token, const QString &target)
{
    // The token is part of the shared look-up signature and is ignored here.
    Q_UNUSED(token);
    // CalcISBN13 throws on a non-digit before any request is made.
    LookupRecord.ISBN = CalcISBN13(isbn);
    const QString file = Paths::downloadFolder() + u"$$NDLA"_s;
    if (!Http::getToFile(WebAddress(endpoints().ndlBase, u"/api/opensearch?isbn="_s + UrlEncode(LookupRecord.ISBN)),
                         file)) {
        LookupMessage(u"A.国会図書館からの引当が出来ませんでした。"_s);
        return;
    }
    NDLAnswer = ReadAnswerFile(file);
    // The answer mixes the records of several catalogues: every value, the detail request
    // included, comes from the one record chosen.
    const QString item = NdlIsbnItem(NDLAnswer);
    NDLNA(item);

    const QString prefix = NdlBookPrefix();
    // The book id runs from the prefix to </link>; without a closing </link>, the id passed on is
    // empty.
    const qsizetype at = item.indexOf(prefix);
    if (at >= 0) {
        const QString rest = item.mid(at + prefix.size());
        const qsizetype end = rest.indexOf(u"</link>"_s);
        NDLNB(end < 0 ? QString() : DecodeXmlEntities(rest.left(end)), LookupRecord.ISBN, target);
    }

    // The volume is cleared before the final write; NDLNA has already placed the volume in
    // syomei3.
    LookupRecord.volume.clear();
    // Either a main title or a series title is enough for a hit here.
    if (!LookupRecord.syomei2.isEmpty() || !LookupRecord.syomei1.isEmpty())
        SetBookData(target);
    else
        LookupMessage(kNotFound);
}

void TDM::NDLN2(const QString &title, const QString &author, const QString &publisher)
{
    // Each field that is given adds its own parameter. Example: a title alone gives
    // ?&title=…&cnt=100, asking for up to 100 hits.
    QString query = u"/api/opensearch?"_s;
    if (!title.isEmpty())
        query += u"&title="_s + UrlEncode(title);
    if (!author.isEmpty())
        query += u"&creator="_s + UrlEncode(author);
    if (!publisher.isEmpty())
        query += u"&publisher="_s + UrlEncode(publisher);
    if (!title.isEmpty() && author.isEmpty() && publisher.isEmpty())
        query += u"&cnt=100"_s;

    // NDLTB is closed before wk is dropped, and is reopened on the new table only once the answer
    // has arrived.
    NDLTB->close();
    NDLMKQry();

    const QString file = Paths::downloadFolder() + u"$$NDL2"_s;
    if (!Http::getToFile(WebAddress(endpoints().ndlBase, query), file)) {
        LookupMessage(kNotFound);
        return;
    }
    QString a = ReadAnswerFile(file);
    NDLTB->open();
    const QString link = u"<link>"_s + NdlBookPrefix();
    const QString isbnTag = u"<dc:identifier xsi:type=\"dcndl:ISBN\">"_s;
    while (a.contains(u"<item>"_s)) {
        QString h = ExtractTagText(a, u"<item>"_s);
        // NDLItemText keeps the text of the last item read, including the one that ends the loop.
        NDLItemText = h;
        // An item without a title ends the whole list, not just that item.
        if (!h.contains(u"<title>"_s))
            break;
        NDLTB->append();
        // memo keeps the whole item before the cuts below shorten h.
        NDLTB->setValue(u"memo"_s, h);
        NDLTB->setValue(u"syomei"_s, between(h, u"<title>"_s, u"</title>"_s));
        // A missing start tag gives an empty value and leaves h as it is. A found one cuts h
        // through its end tag, so the link, author, publisher and ISBN must be sought in that
        // order.
        auto cut = [&h](const QString &start, const QString &end) {
            if (!h.contains(start))
                return QString();
            const QString value = between(h, start, end);
            cutThrough(h, end);
            return value;
        };
        const QString id = cut(link, u"</link>"_s);
        if (!id.isEmpty())
            NDLTB->setValue(u"URL"_s, id);
        const QString author = cut(u"<author>"_s, u"</author>"_s);
        if (!author.isEmpty())
            NDLTB->setValue(u"cyosya"_s, author);
        const QString pub = cut(u"<dc:publisher>"_s, u"</dc:publisher>"_s);
        if (!pub.isEmpty())
            NDLTB->setValue(u"publisher"_s, pub);
        const QString isbn = cut(isbnTag, u"</dc:identifier>"_s);
        if (!isbn.isEmpty())
            NDLTB->setValue(u"ISBN"_s, isbn);
        NDLTB->post();
    }
    NDLTB->close();
}
