/*
 * Listens on a port that the system picks on localhost and answers each request once. Bytes are
 * gathered per socket until the header block and a body of the length Content-Length gives have
 * arrived; the request is then parsed, appended to requests and answered from the routes, and the
 * socket is closed. Routes are looked up by the full target first, then by the path alone, and
 * unknown targets get 404. With hang on, the request is still recorded but the socket is left open
 * with no answer.
 */
#include "HttpServer.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

using namespace Qt::StringLiterals;

HttpServer::HttpServer() : m_server(new QTcpServer(this))
{
    // Port 0 lets the system choose a free port; port() reads it back.
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onConnection);
}

HttpServer::~HttpServer() = default;

quint16 HttpServer::port() const { return m_server->serverPort(); }

QString HttpServer::base() const { return u"http://127.0.0.1:%1"_s.arg(port()); }

void HttpServer::route(const QString &target, const QByteArray &body, int status, const QByteArray &contentType)
{
    // A second route for the same target replaces the first.
    m_routes.insert(target, {body, status, contentType});
}

void HttpServer::routeFile(const QString &target, const QString &dataFile, int status, const QByteArray &contentType)
{
    QFile f(QStringLiteral(LBX_TEST_DATA) + u'/' + dataFile);
    // qFatal aborts the whole test run rather than serving an empty body.
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing test data file %s", qPrintable(dataFile));
    route(target, f.readAll(), status, contentType);
}

void HttpServer::onConnection()
{
    while (QTcpSocket *sock = m_server->nextPendingConnection()) {
        // One buffer per socket, shared with the lambda so it lives as long as the connection
        // does.
        auto buffer = std::make_shared<QByteArray>();
        connect(sock, &QTcpSocket::disconnected, sock, &QObject::deleteLater);
        connect(sock, &QTcpSocket::readyRead, this, [this, sock, buffer] {
            buffer->append(sock->readAll());
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            // The header block is incomplete; wait for the next readyRead.
            if (headerEnd < 0)
                return;
            // Lines are split on LF only; trimmed() and the trimming of names and values drop the
            // CR.
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            Request req;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.target = QString::fromLatin1(first.value(1));
            req.path = req.target.section(u'?', 0, 0);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines.at(i).indexOf(':');
                // A colon at position 0 or none at all means no header name, so the line is
                // skipped.
                if (colon > 0)
                    req.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                       lines.at(i).mid(colon + 1).trimmed());
            }
            // Without a content-length header the length is 0 and the body is empty. Example: with
            // the blank line starting at offset 100 and a Content-Length of 20, the whole request
            // needs 124 bytes.
            const qsizetype length = req.headers.value("content-length").toLongLong();
            if (buffer->size() < headerEnd + 4 + length)
                return; // the body is still coming
            req.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            requests.append(req);
            if (m_hang)
                return;
            auto it = m_routes.constFind(req.target);
            if (it == m_routes.constEnd())
                it = m_routes.constFind(req.path);
            Answer a = it != m_routes.constEnd() ? *it : Answer{"not found", 404, "text/plain"};
            // The reason phrase is a fixed "X"; clients read only the status code, and Connection:
            // close matches the disconnect that follows.
            QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: " + a.type
                + "\r\nContent-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n\r\n" + a.body;
            sock->write(out);
            sock->disconnectFromHost();
        });
    }
}
