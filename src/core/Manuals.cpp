/*
 * Turns a manual file name into an address under the configured manual folder and opens maker
 * pages in the browser. When an address is empty or the shell cannot open it, the user gets a
 * warning instead.
 */
#include "core/Manuals.h"

#include "core/Endpoints.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"

#include <QUrl>

using namespace Qt::StringLiterals;

QString ManualAddress(const QString &file)
{
    const QString base = endpoints().manualBase;
    // No folder gives an empty address, which OpenMakerPage reports as not configured.
    if (base.isEmpty())
        return {};
    // A slash is added only when missing: base "docs" or "docs/" with "a.pdf" both give
    // "docs/a.pdf".
    return (base.endsWith(u'/') ? base : base + u'/') + file;
}

void OpenMakerPage(QWidget *parent, const QString &address, const QString &what)
{
    if (address.isEmpty()) {
        Dialogs::instance().warning(parent, what + u"のアドレスが設定されていません。\n"
                                                   "プログラムフォルダの LBX5N.ini の [web] に設定してください。"_s);
        return;
    }
    if (!Shell::openUrl(QUrl(address)))
        Dialogs::instance().warning(parent, what + u"を開けませんでした。\n"_s + address);
}

void OpenManual(QWidget *parent, const QString &file) { OpenMakerPage(parent, ManualAddress(file), u"操作説明書"_s); }
