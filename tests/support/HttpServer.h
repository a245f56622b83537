#pragma once
// A small HTTP server on 127.0.0.1 for tests: serves recorded answers by request path and
// records the requests it got. It runs in the test's thread; the blocking client's wait
// loop serves it.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;

class HttpServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QByteArray method;
        QString path;        // without the query
        QString target;      // path with the query, as sent (percent-encoded)
        QHash<QByteArray, QByteArray> headers; // lower-case names
        QByteArray body;
    };

    HttpServer();
    ~HttpServer() override;

    quint16 port() const;
    QString base() const; // "http://127.0.0.1:<port>"

    // An answer for a request target: matched first on path with query, then on path alone.
    void route(const QString &target, const QByteArray &body, int status = 200,
               const QByteArray &contentType = "text/xml; charset=utf-8");
    // The same, with the body read from tests/data/<name>.
    void routeFile(const QString &target, const QString &dataFile, int status = 200,
                   const QByteArray &contentType = "text/xml; charset=utf-8");
    // Requests on unknown paths get 404. With hang on, requests are read but never answered.
    void setHang(bool on) { m_hang = on; }

    QList<Request> requests;

private:
    struct Answer { QByteArray body; int status; QByteArray type; };
    void onConnection();
    QTcpServer *m_server;
    QHash<QString, Answer> m_routes;
    bool m_hang = false;
};
