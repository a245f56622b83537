/*
 * Sends blocking GET and POST requests through one shared network manager. run builds the request,
 * then waits in a local event loop that holds back user input until the reply finishes or a timer
 * aborts it. It folds transport errors and non-2xx statuses into a Reply. get and post only choose
 * the verb; getToFile fetches first and then writes the body through QSaveFile.
 */
#include "platform/Http.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QNetworkAccessManager &manager()
{
    // Made once on first use and parented to the application object, so it lives as long as the
    // application. Redirects are followed except from https to http.
    static QNetworkAccessManager *m = [] {
        auto *n = new QNetworkAccessManager(QCoreApplication::instance());
        n->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return n;
    }();
    return *m;
}

Http::Reply run(const QByteArray &verb, const QUrl &url, const QByteArray &body, const QByteArray &contentType,
                const Http::Headers &headers, int timeoutMs)
{
    Http::Reply r;
    // A non-web address returns before any request is made, leaving status 0 and ok false.
    if (!Http::isWebUrl(url)) {
        r.error = u"http または https のアドレスではありません: "_s + url.toString();
        return r;
    }
    QNetworkRequest req(url);
    for (const auto &h : headers)
        req.setRawHeader(h.first, h.second);
    if (!contentType.isEmpty())
        req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // A stalled transfer ends; so does one that trickles for too long.
    req.setTransferTimeout(timeoutMs);

    // Any verb other than "POST" is sent as a GET.
    QNetworkReply *reply = verb == "POST" ? manager().post(req, body) : manager().get(req);
    QEventLoop loop;
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The overall limit is four transfer time-outs: with the default 30000 ms, a transfer that
    // keeps trickling is aborted after 120 s. The abort finishes the reply, which quits the loop.
    overall.start(timeoutMs * 4);
    // The user's clicks and keys wait until the answer is in, as with the blocking download.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    r.body = reply->readAll();
    // A transport error takes precedence over the status. A complete answer outside 200–299, such
    // as 404, becomes "HTTP 404". The body is read in every case.
    if (reply->error() != QNetworkReply::NoError) {
        r.error = reply->errorString();
    } else if (r.status < 200 || r.status >= 300) {
        r.error = u"HTTP %1"_s.arg(r.status);
    } else {
        r.ok = true;
    }
    reply->deleteLater();
    return r;
}

} // namespace

bool Http::isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

Http::Reply Http::get(const QUrl &url, const Headers &headers, int timeoutMs)
{
    return run("GET", url, {}, {}, headers, timeoutMs);
}

Http::Reply Http::post(const QUrl &url, const QByteArray &body, const QByteArray &contentType, const Headers &headers,
                       int timeoutMs)
{
    return run("POST", url, body, contentType, headers, timeoutMs);
}

bool Http::getToFile(const QUrl &url, const QString &file, int timeoutMs, QString *error)
{
    Reply r = get(url, {}, timeoutMs);
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    QSaveFile out(file);
    // QSaveFile replaces file only on commit, so an open failure or a short write leaves any
    // earlier file as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(r.body) != r.body.size() || !out.commit()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return true;
}
