// The school MARC service look-up of the data module (TDM::NewMarc).
#include "core/CompactJson.h"
#include "core/Endpoints.h"
#include "core/U_DM.h"
#include "platform/Http.h"

using namespace Qt::StringLiterals;

namespace {

// Shown when the record request fails or its answer carries no title.
const QString kNotFound = u"日書連マークからの引当は出来ませんでした。"_s;

// The request headers of the data module's HTTP client IdHTTP1.
Http::Headers IdHTTP1Headers()
{
    return {{"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
            {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}};
}

// Posts the form fields, each value encoded here, and returns the compact answer text.
std::optional<QString> postForm(const QString &path, const QList<QPair<QString, QString>> &fields)
{
    // Only the values are encoded; the encoded body is sent as Latin-1.
    QStringList parts;
    for (const auto &f : fields)
        parts << f.first + u'=' + UrlEncode(f.second);
    const Http::Reply r = Http::post(WebAddress(endpoints().marcBase, path), parts.join(u'&').toLatin1(),
                                     "application/x-www-form-urlencoded", IdHTTP1Headers());
    // A failed request gives no value, which callers tell apart from an answer that reports an
    // error.
    if (!r.ok)
        return std::nullopt;
    return CompactJson(QString::fromUtf8(r.body));
}

} // namespace

void TDM::NewMarc(const QString &isbn, const QString &token, const QString &target, const QString &ksno)
{
    // Starts from an empty record so no value from an earlier look-up reaches the row.
    ClearLookupRecord();
    LookupRecord.ISBN = isbn;
    QString tokenText = token;
    QString ksnoText = ksno;

    // Without a token, the search step runs first and supplies both the token and ksno; a caller
    // that already holds them goes straight to the record request.
    if (tokenText.isEmpty()) {
        // The service is asked for all 13 digits; the fill rule stores ISBNLength of them.
        if (LookupRecord.ISBN.size() == 12)
            LookupRecord.ISBN = CalcISBN13(LookupRecord.ISBN);
        const std::optional<QString> answer =
            postForm(u"/search/"_s, {{u"id"_s, MarcUserID}, {u"pw"_s, MarcPassword}, {u"isbn"_s, LookupRecord.ISBN}});
        if (!answer) {
            LookupMessage(u" ウエブサイトへの接続が出来ませんので処理を中断します。"_s, u"情報"_s);
            return;
        }
        QString w = *answer;
        const QString errMarker = JsonKeyMarker(u"errmsg"_s);
        // An error reported by the service is shown with the service's own message and ends the
        // look-up.
        if (w.contains(errMarker)) {
            LookupMessage(ExtractJsonString(w, errMarker));
            return;
        }
        tokenText = ExtractJsonString(w, JsonKeyMarker(u"token"_s));
        ksnoText = ExtractJsonString(w, JsonKeyMarker(u"TG001"_s));
    }

    const std::optional<QString> record = postForm(
        u"/book/"_s,
        {{u"id"_s, MarcUserID}, {u"pw"_s, MarcPassword}, {u"ksno"_s, ksnoText}, {u"token"_s, tokenText}});
    if (!record) {
        LookupMessage(kNotFound);
        return;
    }

    TLookupRecord &r = LookupRecord;
    QString w = *record;
    QString authors;
    // Each entry maps one tag key of the answer to the member it fills. TG251F collects all the
    // authors, which SplitAuthors spreads over the author members.
    const std::pair<const char *, QString *> cuts[] = {
        {"TG251A", &r.syomei2},    {"TG251B", &r.syomei3},    {"TG251F", &authors},   {"TG251D", &r.volume},
        {"TG270B", &r.syuppansya}, {"TG270D", &r.syuppannen}, {"TG275A", &r.pageSuu}, {"TG275B", &r.ookisa},
        {"TG281A", &r.syomei1},    {"TG360C", &r.kakaku},     {"TG377A", &r.kenmei1}, {"TG551A", &r.key1},
        {"TG677A", &r.NDC},        {"TG751A", &r.key2},
    };
    for (const auto &[key, member] : cuts)
        *member = ExtractJsonString(w, JsonKeyMarker(QString::fromLatin1(key)));
    SplitAuthors(authors, r);

    // A record without a main title counts as no hit, whatever else it holds.
    if (!r.syomei2.isEmpty())
        SetBookData(target);
    else
        LookupMessage(kNotFound);
}
