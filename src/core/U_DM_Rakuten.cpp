// The Rakuten Books look-up of the data module (TDM::rakuten).
#include "core/U_DM_Rakuten.h"

#include "core/Endpoints.h"
#include "core/Mylib.h"
#include "core/U_DM.h"
#include "platform/Http.h"
#include "platform/Paths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

QJsonObject RakutenFirstItem(const QString &answer)
{
    const QJsonArray items = QJsonDocument::fromJson(answer.toUtf8()).object().value(u"Items"_s).toArray();
    if (items.isEmpty())
        return {};
    const QJsonObject first = items.first().toObject();
    // Items are wrapped as {"Item":{…}}, except in the flat answer format.
    return first.value(u"Item"_s).isObject() ? first.value(u"Item"_s).toObject() : first;
}

QString RakutenText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    return {};
}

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
    TLookupRecord &r = LookupRecord;
    const QJsonObject item = RakutenFirstItem(ReadAnswerFile(file));
    // Commas of the values stand as blanks, as the program has always stored them.
    auto value = [&item](const QString &key) { return CommaToSpace(RakutenText(item.value(key))); };
    r.key2 = value(u"authorKana"_s);
    const QString authors = value(u"author"_s);
    r.syomei3 = value(u"subTitle"_s);
    r.syomei2 = value(u"title"_s);
    r.kenmei1 = value(u"itemCaption"_s);
    r.syuppansya = value(u"publisherName"_s);
    r.syuppannen = value(u"salesDate"_s);
    r.kakaku = value(u"itemPrice"_s);
    // Answers written with the capitalised key are read as well.
    if (r.kakaku.isEmpty())
        r.kakaku = value(u"ItemPrice"_s);
    const QString page = value(u"itemUrl"_s);
    // The answer's address is opened in the browser later: only a web address is kept.
    r.URL = Http::isWebUrl(QUrl(page)) ? page : QString();
    SplitAuthors(authors, r);
    r.volume.clear();

    if (!r.syomei2.isEmpty())
        SetBookData(target);
    else
        LookupMessage(u"B.楽天からの引当が出来ませんでした。"_s);
}
