#pragma once
// Whether a plug answers on the local network: GET "/ping" to the plug's own
// address, answered 200. The ping only marks a plug reachable; every command
// to it stays signed (LanDeviceClient), so a host that merely answers HTTP
// gains nothing but a retry of the signed route.
//
//   LanPing ping(credentials);
//   bool alive = co_await ping.ping("192.168.1.20");
//
// With the account's LAN key the request carries "X-CaSORU-Auth" (LanAuth)
// over GET "/ping" with an empty body, so that a plug may prove itself: it
// answers 200 with the JSON {"auth": <header value>} signed (LanAuth) over
// the method "PONG", the path "/ping" and, as body, the request's nonce.
// That signed answer is the stronger form: when an answer carries "auth",
// its signature must hold. Firmware that answers a plain 200 is reachable
// too; without a key the request goes plain. A host that is not private
// (LanDeviceClient's rule), no answer within 1.5 s, another status or a
// signature that does not hold are all "no"; nothing is logged.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include "app/services/lan/lan_nonce_record.h"
#include "app/services/lan/plain_http.h"

namespace casoru {

class LanCredentials;

class LanPing : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kTimeoutMs = 1500;
    static constexpr const char* kAnswerMethod = "PONG";
    static constexpr const char* kPath = "/ping";

    explicit LanPing(LanCredentials& credentials, QObject* parent = nullptr);

    QCoro::Task<bool> ping(QString host);
    int requestsSent() const { return sent_; }

    // The plug's side: the answer body for a request whose signature header
    // is requestHeader (empty when that header cannot be read).
    static QByteArray answerBody(const QString& requestHeader, const QString& psk, const QString& keyId);

private:
    LanCredentials& credentials_;
    PlainHttp http_;
    LanNonceRecord answers_;
    int sent_ = 0;
};

}  // namespace casoru
