#pragma once
// A motion-JPEG camera on loopback, as the system's hardware cameras serve
// their stream: GET "/stream" answers "multipart/x-mixed-replace" and one
// generated JPEG frame at once, then one more per pushFrame(). Every request
// is recorded with its headers; other paths answer 404. Request heads are
// capped at 16 KiB.
//
//   MjpegTestServer camera;                       // listens on 127.0.0.1
//   camera.port(); camera.requests(); camera.pushFrame();
//   QByteArray jpeg = MjpegTestServer::jpegFrame(QSize(320, 180), 3);

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>

class QTcpServer;
class QTcpSocket;

namespace casoru::testing {

class MjpegTestServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString method;
        QString path;
        // Header names in lower case.
        QMap<QString, QString> headers;
    };

    explicit MjpegTestServer(QObject* parent = nullptr);
    ~MjpegTestServer() override;

    quint16 port() const;
    // "127.0.0.1:<port>", as a camera's address.
    QString hostAndPort() const;
    const QList<Request>& requests() const { return requests_; }
    // Streams currently open.
    int openStreams() const;
    // One more frame to every open stream.
    void pushFrame();
    int framesSent() const { return framesSent_; }

    // A JPEG picture of a moving test pattern; n changes it.
    static QByteArray jpegFrame(QSize size, int n);

signals:
    void requested();

private:
    void onReadable(QTcpSocket* socket);
    void sendFrame(QTcpSocket* socket);

    QTcpServer* server_;
    QList<Request> requests_;
    QList<QPointer<QTcpSocket>> streams_;
    int framesSent_ = 0;
    int frameNumber_ = 0;
};

}  // namespace casoru::testing

namespace casoru::testing {

class FakeSignalRHub;

// The device hub's snapshot frame event for a camera: "updateCameraFrame"
// with the bytes as base64 under a JPEG data-URL prefix.
void pushSnapshotFrame(FakeSignalRHub& deviceHub, const QString& cameraId, const QByteArray& bytes);

}  // namespace casoru::testing
