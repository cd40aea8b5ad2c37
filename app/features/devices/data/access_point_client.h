#pragma once
// Plain HTTP to a device on its own access point (port 80 of its address,
// no authentication): the socket count of a smart plug, the liveness ping,
// the configuration that hands it the home network and its identity, and
// the factory reset. Every answer that does not come (refused, time-out,
// invalid address) is "no answer"; nothing is logged, since the bodies
// carry the network password and the device token.
//
// The password and the token go in the clear to whatever answers at the
// address, so they are sent only where the device can be: on loopback (this
// computer) or while the joined Wi-Fi network is a device's own ("casoru…").
// A computer that cannot tell which network it is on sends as asked.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/services/lan/plain_http.h"

namespace casoru {

class WifiInfo;

// What the device is told: the home network and the identity the backend
// issued at registration.
struct ProvisioningValues {
    QString deviceId;
    QString deviceToken;
    QString deviceName;
    QString deviceType;  // a REST name, as received
    QString wifiSsid;
    QString wifiPass;
};

class AccessPointClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kSocketCountTimeoutMs = 900;
    static constexpr qint64 kPingTimeoutMs = 700;
    static constexpr qint64 kConfigTimeoutMs = 15000;
    static constexpr qint64 kUnansweredConfigTimeoutMs = 5000;
    static constexpr qint64 kResetTimeoutMs = 10000;
    static constexpr qint64 kReachabilityTimeoutMs = 3000;

    explicit AccessPointClient(QObject* parent = nullptr);
    ~AccessPointClient() override;

    // "http://<host>/<path>" for "<address>[:port]"; none for anything that
    // is not a plain address with an optional port.
    static std::optional<QUrl> urlOf(const QString& host, const QString& path);
    // The configuration body: its nine members in their order.
    static QByteArray configBody(const ProvisioningValues& values);
    // A socket count from a reply body, a whole number of 1 or more, or none.
    static std::optional<int> extractSocketCount(const QByteArray& body);
    // Whether the network password and device token may go to host now.
    static bool maySendSecrets(const QString& host, const WifiInfo& wifi);
    static bool isLoopbackHost(const QString& host);

    // GET "/socket-count": the count when the status is 2xx and the body
    // holds one above 0.
    QCoro::Task<std::optional<int>> socketCount(QString host);
    // GET "/ping": 2xx and a body of true, ok or "true" (any case, trimmed).
    QCoro::Task<bool> ping(QString host);
    // POST "/config" with the body; 2xx within the time-out.
    QCoro::Task<bool> sendConfig(QString host, QByteArray body, qint64 timeoutMs);
    // GET "/ping" answered 2xx (the body is not read).
    QCoro::Task<bool> reachable(QString host);
    // POST "/resetfactory" with {}; the answer, none when there was none.
    QCoro::Task<std::optional<PlainHttp::Answer>> factoryReset(QString host);

private:
    QCoro::Task<std::optional<PlainHttp::Answer>> exchange(QByteArray method, QString host, QString path,
                                                           std::optional<QByteArray> body, qint64 timeoutMs);
    PlainHttp http_;
};

}  // namespace casoru
