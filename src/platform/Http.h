#pragma once
// Blocking web requests: the user's input is held back while they wait, and a transfer
// that stalls ends after a time-out instead of freezing the program.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

namespace Http {

constexpr int kDefaultTimeoutMs = 30000;

struct Reply
{
    bool ok = false;        // a 2xx answer arrived completely
    int status = 0;         // HTTP status, 0 when none arrived
    QByteArray body;
    QString error;          // why it failed, for messages
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

Reply get(const QUrl &url, const Headers &headers = {}, int timeoutMs = kDefaultTimeoutMs);
// Writes the answer to file only when it arrived completely; false otherwise.
bool getToFile(const QUrl &url, const QString &file, int timeoutMs = kDefaultTimeoutMs, QString *error = nullptr);
// A POST of a body the caller has already encoded.
Reply post(const QUrl &url, const QByteArray &body, const QByteArray &contentType, const Headers &headers = {},
           int timeoutMs = kDefaultTimeoutMs);

// Only http and https addresses are fetched or opened.
bool isWebUrl(const QUrl &url);

} // namespace Http
