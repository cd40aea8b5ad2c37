#pragma once
// Whether a plug answers on the local network: a signed GET "/ping" to the
// plug's own address, and a signed answer from the plug. Any host answers
// HTTP, so a bare 200 says nothing; only a plug that holds the account's LAN
// key can sign the answer, and it signs the request's own nonce, so an
// answer recorded earlier cannot be played back.
//
//   LanPing ping(credentials);
//   bool alive = co_await ping.ping("192.168.1.20");
//
// The request carries "X-CaSORU-Auth" (LanAuth) over GET "/ping" with an
// empty body. The plug answers 200 with the JSON {"auth": <header value>}
// signed (LanAuth) over the method "PONG", the path "/ping" and, as body,
// the request's nonce. A host that is not private (LanDeviceClient's rule),
// no LAN key, no answer within 1.5 s, another status or an answer whose
// signature does not hold are all "no"; nothing is logged.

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
