// The Rakuten Books look-up of the data module (TDM::rakuten).
#include "core/Endpoints.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Http.h"
#include "platform/Paths.h"

using namespace Qt::StringLiterals;

void TDM::rakuten(const QString &isbn, const QString &target)
{
    LookupRecord.ISBN = CalcISBN13(isbn);
    const QUrl url = WebAddress(endpoints().rakutenBase,
                                u"/services/api/BooksBook/Search/20170404?format=json&isbn="_s
                                    + UrlEncode(LookupRecord.ISBN) + u"&booksGenreId=001&applicationId="_s
                                    + UrlEncode(endpoints().rakutenAppId));
    const QString file = Paths::downloadFolder() + u"$$RAKU"_s;
    if (!Http::getToFile(url, file)) {
        LookupMessage(u"A.楽天からの引当が出来ませんでした。"_s);
        return;
    }

    ClearLookupRecord();
    const QString text = CommaToSpace(ReadAnswerFile(file));

    TLookupRecord &r = LookupRecord;
    QString w = text;
    r.key2 = ExtractJsonString(w, JsonKeyMarker(u"authorKana"_s));
    const QString authors = ExtractJsonString(w, u"author\":\""_s);
    auto fresh = [&text](const QString &marker) {
        QString copy = text;
        return ExtractJsonString(copy, marker);
    };
    r.syomei3 = fresh(JsonKeyMarker(u"subTitle"_s));
    r.syomei2 = fresh(JsonKeyMarker(u"title"_s));
    r.kenmei1 = fresh(JsonKeyMarker(u"itemCaption"_s));
    r.syuppansya = fresh(JsonKeyMarker(u"publisherName"_s));
    r.syuppannen = fresh(JsonKeyMarker(u"salesDate"_s));
    r.kakaku = fresh(u"\"ItemPrice\":"_s);
    const QString page = fresh(JsonKeyMarker(u"itemUrl"_s));
    // The answer's address is opened in the browser later: only a web address is kept.
    r.URL = Http::isWebUrl(QUrl(page)) ? page : QString();
    SplitAuthors(authors, r);
    r.volume.clear();

    if (!r.syomei2.isEmpty())
        SetBookData(target);
    else
        LookupMessage(u"B.楽天からの引当が出来ませんでした。"_s);
}
