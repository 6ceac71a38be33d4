#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

namespace mirn::test {

// A minimal HTTP/1.1 server on 127.0.0.1 for tests of code that fetches over the network. Every
// request gets `status` and `body`, then the connection closes.
class LoopbackHttpServer {
public:
    int status = 200;
    QByteArray body;
    QByteArray contentType = QByteArrayLiteral("application/rss+xml");

    LoopbackHttpServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                serve(socket);
        });
    }

    bool isListening() const { return server_.isListening(); }
    QUrl url(const QString& path = QStringLiteral("/appcast.xml")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    // The request targets received so far ("/appcast.xml?install=...").
    const std::vector<QString>& requests() const { return requests_; }
    void close() { server_.close(); }

private:
    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (!buffer->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
            requests_.push_back(requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString());
            QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
            response += "Content-Type: " + contentType + "\r\n";
            response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
            response += "Connection: close\r\n\r\n";
            response += body;
            socket->write(response);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    std::vector<QString> requests_;
};

// Runs `trigger`, then the event loop until `sender` emits `signal` or `timeoutMs` passes; for
// real I/O on loopback only. True when the signal came.
template <class Sender, class Signal>
bool waitForSignal(const Sender* sender, Signal signal, const std::function<void()>& trigger, int timeoutMs = 10000)
{
    QEventLoop loop;
    bool fired = false;
    const QMetaObject::Connection connection = QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    trigger();
    if (!fired) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QObject::disconnect(connection);
    return fired;
}

}  // namespace mirn::test
