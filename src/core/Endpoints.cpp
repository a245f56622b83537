/*
 * Keeps one shared Endpoints for the whole program, created on first use from the built-in
 * defaults plus the application id. load then overwrites its fields from the [web] group of
 * LBX5N.ini in a given folder.
 */
#include "core/Endpoints.h"

#include <QFileInfo>
#include <QSettings>

using namespace Qt::StringLiterals;

Endpoints &endpoints()
{
    // Built once, on the first call; every caller gets this same object and may change it.
    static Endpoints e = [] {
        Endpoints d;
        d.rakutenAppId = u"5926138417265913842"_s;
        return d;
    }();
    return e;
}

void Endpoints::load(const QString &folder)
{
    // The folder is joined by plain concatenation, so it must end with a separator: "app/" gives
    // "app/LBX5N.ini".
    const QString file = folder + u"LBX5N.ini"_s;
    if (!QFileInfo(file).isFile())
        return;
    QSettings s(file, QSettings::IniFormat);
    s.beginGroup(u"web"_s);
    // The field's current value is the default, so a key missing from the file leaves that field
    // unchanged.
    auto read = [&s](const char *key, QString &field) { field = s.value(QString::fromLatin1(key), field).toString(); };
    read("ndlBase", ndlBase);
    read("marcBase", marcBase);
    read("rakutenBase", rakutenBase);
    read("rakutenAppId", rakutenAppId);
    read("homePage", homePage);
    read("newsPage", newsPage);
    read("manualBase", manualBase);
    read("updaterUrl", updaterUrl);
    read("updaterSha256", updaterSha256);
    read("updaterPage", updaterPage);
    read("programUrl", programUrl);
    read("supportUrl", supportUrl);
    read("supportSha256", supportSha256);
    read("supportPage", supportPage);
}
