#pragma once
// Web addresses the program talks to, held in one place. Defaults are built in; an optional
// LBX5N.ini in the program folder (group [web]) overrides them; tests set them directly.
#include <QString>

struct Endpoints
{
    // Book look-up services.
    QString ndlBase = QStringLiteral("https://ndlsearch.ndl.go.jp");
    QString marcBase;       // school MARC web service (scheme and host)
    QString rakutenBase = QStringLiteral("https://app.rakuten.co.jp");
    QString rakutenAppId;   // default set in Endpoints.cpp

    // The maker's pages and tools; empty until the installation configures them.
    QString homePage;
    QString newsPage;
    QString manualBase;     // folder of the manual documents
    QString updaterUrl;
    QString updaterSha256;
    QString updaterPage;    // opened in the browser when the updater cannot be checked
    QString programUrl;     // the program file on the maker's site, handed to the updater
    QString supportUrl;
    QString supportSha256;
    QString supportPage;

    // Reads LBX5N.ini from the folder when it exists; keeps the defaults otherwise.
    void load(const QString &folder);
};

Endpoints &endpoints();
