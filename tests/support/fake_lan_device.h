#pragma once
// A plug, hub or hardware camera on the local network, for tests and the
// devserver: plain HTTP on a loopback address (127.0.0.1, or another
// 127.x address to stand for a second device), every request recorded, and
// the LAN signature ("X-CaSORU-Auth") checked with LanAuth::verify against
// the key it was given, with its own nonce record.
//
//   FakeLanDevice plug;                         // 127.0.0.1, a free port
//   plug.setKey("K1", pskBase64);
//   ... the code under test posts to plug.host() ("127.0.0.1:<port>")
//   plug.requests().at(0).authorized, .json, .header("x-casoru-auth")
//
// By default POST "/status" answers 200 {} when the signature holds and 401
// otherwise, GET "/ping" answers 200 with the device's own signed answer
// (LanPing) when the signature holds and 401 otherwise; anything else is
// 404. setAnswer() scripts another answer for every request (a status, a hang, a dropped connection); setHandler()
// decides per request. Bodies above 64 KiB are refused with 413.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

#include "app/services/lan/lan_nonce_record.h"

class QTcpSocket;

namespace casoru::testing {

struct LanRequest {
    QString method;
    QString path;                    // without the query
    QMap<QString, QString> headers;  // names in lower case
    QByteArray body;
    nlohmann::ordered_json json;  // null when the body is not JSON
    bool authorized = false;      // the signature held (checked once, on arrival)

    QString header(const QString& name) const { return headers.value(name.toLower()); }
};

struct LanAnswer {
    int status = 200;
    QByteArray body = "{}";
    bool hang = false;   // never answer
    bool close = false;  // drop the connection without an answer

    static LanAnswer withStatus(int status, QByteArray body = "{}") { return LanAnswer{status, std::move(body)}; }
    static LanAnswer hanging() { return LanAnswer{0, {}, true, false}; }
    static LanAnswer dropped() { return LanAnswer{0, {}, false, true}; }
};

class FakeLanDevice : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024;
    using Handler = std::function<LanAnswer(const LanRequest&)>;
    using KeySource = std::function<std::optional<std::pair<QString, QString>>()>;  // keyId, psk

    explicit FakeLanDevice(QHostAddress address = QHostAddress::LocalHost, QObject* parent = nullptr);
    ~FakeLanDevice() override;

    bool isListening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }
    // "<address>:<port>", as a device row's localIP would carry it.
    QString host() const;

    void setKey(const QString& keyId, const QString& psk);
    // The key is looked up for every request (the devserver's account key).
    void setKeySource(KeySource source) { keySource_ = std::move(source); }
    void setAnswer(std::optional<LanAnswer> answer) { answer_ = std::move(answer); }
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    const QList<LanRequest>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    int connectionCount() const { return connections_; }
    // Whether the signature of a request like this one would hold now
    // (uses up its nonce when it does).
    bool verify(const LanRequest& request);
    // The answer to GET "/ping": signed with the device's key when the
    // request was, else 401.
    LanAnswer pingAnswer(const LanRequest& request) const;

signals:
    void requestReceived(const casoru::testing::LanRequest& request);

private:
    void consume(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const LanRequest& request);

    QTcpServer server_;
    QHostAddress address_;
    std::optional<std::pair<QString, QString>> key_;
    KeySource keySource_;
    std::optional<LanAnswer> answer_;
    Handler handler_;
    LanNonceRecord nonces_;
    QList<LanRequest> requests_;
    QMap<QTcpSocket*, QByteArray> buffers_;
    int connections_ = 0;
};

}  // namespace casoru::testing
