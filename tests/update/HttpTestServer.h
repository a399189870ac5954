#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>

namespace lumidrop::test {

// A tiny HTTP server on 127.0.0.1 for the update check: it records each request's target and
// answers in one of the ways a real server (or a broken network) might.
class HttpTestServer : public QObject {
public:
    enum class Mode {
        Answer,           // status, headers and body, then close
        NeverEnds,        // headers promising more body than ever comes; the connection stays open
        Silent,           // reads the request and says nothing; the connection stays open
        Reset,            // reads the request and resets the connection
        OversizedLength,  // a body larger than the cap, announced by Content-Length
        OversizedStream,  // a body larger than the cap, without a length, ended by closing
        Delayed,          // answers like Answer, but only after delayMs
    };

    HttpTestServer() {
        QObject::connect(&FServer, &QTcpServer::newConnection, this, [this] { accept(); });
        FServer.listen(QHostAddress::LocalHost, 0);
    }

    bool isListening() const { return FServer.isListening(); }
    quint16 port() const { return FServer.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port()); }

    // What the server does with the next requests.
    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/plain";
    int delayMs = 0;

    // The request lines' targets ("/update.php??=..."), in arrival order.
    QList<QByteArray> targets;
    QList<QByteArray> methods;

private:
    void accept() {
        while (QTcpSocket* socket = FServer.nextPendingConnection()) {
            socket->setParent(this);
            auto* request = new QByteArray;
            QObject::connect(socket, &QObject::destroyed, [request] { delete request; });
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket, request] {
                if (request->contains("\r\n\r\n"))
                    return;
                *request += socket->readAll();
                if (!request->contains("\r\n\r\n"))
                    return;
                const QList<QByteArray> words = request->left(request->indexOf("\r\n")).split(' ');
                methods << words.value(0);
                targets << words.value(1);
                respond(socket);
            });
        }
    }

    static QByteArray reason(int status) {
        return status == 200 ? "OK" : status == 404 ? "Not Found" : "Status";
    }

    QByteArray head(qint64 length) const {
        QByteArray text = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
        text += "Content-Type: " + contentType + "\r\n";
        if (length >= 0)
            text += "Content-Length: " + QByteArray::number(length) + "\r\n";
        text += "Connection: close\r\n\r\n";
        return text;
    }

    void respond(QTcpSocket* socket) {
        switch (mode) {
            case Mode::Answer:
                socket->write(head(body.size()) + body);
                socket->disconnectFromHost();
                break;
            case Mode::Delayed: {
                QPointer<QTcpSocket> guarded(socket);
                QTimer::singleShot(delayMs, this, [this, guarded] {
                    if (!guarded)
                        return;
                    guarded->write(head(body.size()) + body);
                    guarded->disconnectFromHost();
                });
                break;
            }
            case Mode::NeverEnds:
                socket->write(head(1000) + "1\r\n0\r\nfew");
                break;
            case Mode::Silent:
                break;
            case Mode::Reset: {
                // A zero linger time makes closing send a reset instead of an orderly end.
                const linger hard{1, 0};
                ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                             &hard, sizeof hard);
                socket->abort();
                break;
            }
            case Mode::OversizedLength: {
                const QByteArray big(64 * 1024 + 1, 'x');
                socket->write(head(big.size()) + big);
                socket->disconnectFromHost();
                break;
            }
            case Mode::OversizedStream: {
                const QByteArray big(200 * 1024, 'y');
                socket->write(head(-1) + "1\r\n0\r\n" + big);
                socket->disconnectFromHost();
                break;
            }
        }
    }

    QTcpServer FServer;
};

}  // namespace lumidrop::test
