#pragma once
// A local language-model engine on loopback, plain HTTP as the real ones
// speak: each route answers its script (status, body, or silence), and every
// request is recorded. Out of the box it lists the models given to it on
// "/api/tags" and "/api/ps" (Ollama's form) and "/v1/models" (LM Studio's).
//
//   FakeEngineServer engine;                          // http://127.0.0.1:<port>
//   engine.models = {"demo:latest"};
//   engine.script("GET", "/api/tags", {404, "{}"});
//   engine.script("GET", "/v1/models", FakeEngineReply::silence());
//   ... engine.requests() : method and path of each request, in order

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace casoru::testing {

struct FakeEngineReply {
    int status = 200;
    QByteArray body;
    bool silent = false;  // read the request, never answer
    static FakeEngineReply silence() { return {0, {}, true}; }
};

class FakeEngineServer : public QObject {
    Q_OBJECT
public:
    FakeEngineServer();
    ~FakeEngineServer() override;

    quint16 port() const;
    QString baseUrl() const;

    void script(const QByteArray& method, const QByteArray& path, FakeEngineReply reply);
    QList<QPair<QByteArray, QByteArray>> requests() const { return requests_; }
    int requestsTo(const QByteArray& path) const;

    QStringList models;

private:
    void onReadable(QTcpSocket* socket);
    FakeEngineReply replyFor(const QByteArray& method, const QByteArray& path) const;

    QTcpServer* server_;
    QMap<QByteArray, FakeEngineReply> scripts_;
    QList<QPair<QByteArray, QByteArray>> requests_;
    QMap<QTcpSocket*, QByteArray> pending_;
};

}  // namespace casoru::testing
