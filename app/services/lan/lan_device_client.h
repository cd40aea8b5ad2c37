#pragma once
// Switching a socket by talking straight to a smart plug, or to the hub it
// hangs on, over the local network, and the one rule for which hosts count
// as local.
//
//   LanDeviceClient lan(credentials);
//   bool done = co_await lan.toggleSocket("plug-1", "192.168.1.20", "2", true);
//
// The request is POST http://<host>/status with {"deviceId", "socketId",
// "status"} and the account's signature ("X-CaSORU-Auth"); it has 2 s. A
// host that is not private, no LAN key (after one attempt to fetch it), a
// refusal, an answer outside 200..299 or no answer in time are all false,
// and nothing is logged: the caller goes on to its next route.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "app/services/lan/plain_http.h"

namespace casoru {

class LanCredentials;

class LanDeviceClient : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTimeoutMs = 2000;

    explicit LanDeviceClient(LanCredentials& credentials, QObject* parent = nullptr);

    QCoro::Task<bool> toggleSocket(QString deviceId, QString host, QString socketId, bool status);

    // localhost, *.local, and IPv4 literals in 127/8, 10/8, 192.168/16,
    // 169.254/16 and 172.16/12, each optionally with a port. Anything holding
    // "@", "/", "\\", "?", "#" or blanks inside is not.
    static bool isPrivateHost(const QString& host);
    static bool isIpv4Literal(const QString& text);
    // The exact body text that is sent and signed.
    static QByteArray statusBody(const QString& deviceId, const QString& socketId, bool status);

private:
    LanCredentials& credentials_;
    PlainHttp http_;
};

}  // namespace casoru
