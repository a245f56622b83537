/*
 * Checks each request against what the shell accepts: an http or https address with a host, or a
 * path that is an existing file. The checked target then goes either to the handler a test has set
 * or to the desktop. While a handler is set, it takes every checked request and the desktop is
 * never reached.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

using namespace Qt::StringLiterals;

namespace {

Shell::Handler &handler()
{
    // One handler for the whole program, empty until setHandler fills it; every function below
    // asks it first.
    static Shell::Handler h;
    return h;
}

} // namespace

void Shell::setHandler(Handler h) { handler() = std::move(h); }

bool Shell::openUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != u"http"_s && scheme != u"https"_s))
        return false;
    if (handler())
        return handler()(Kind::OpenUrl, url.toString(QUrl::FullyEncoded), {});
    return QDesktopServices::openUrl(url);
}

bool Shell::openDocument(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        return false;
    if (handler())
        return handler()(Kind::OpenDocument, info.absoluteFilePath(), {});
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool Shell::startProgram(const QString &program, const QStringList &arguments)
{
    const QFileInfo info(program);
    if (!info.isFile())
        return false;
    if (handler())
        return handler()(Kind::StartProgram, info.absoluteFilePath(), arguments);
    return QProcess::startDetached(info.absoluteFilePath(), arguments, info.absolutePath());
}
