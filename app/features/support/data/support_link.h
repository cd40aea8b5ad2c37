#pragma once
// What the support assistant's typed and voice turns share: the service's
// base address, the signed-in session's bearer token with one renewal after
// a 401, and the failure records of the diagnostic log.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/observability/error_kind.h"
#include "app/shared/services/pinned_http_client.h"

namespace casoru::support_link {

// The configured base when it is an HTTPS address with a host; none
// otherwise, and then no request goes out at all.
std::optional<QString> base();

// No session token is stored: nothing was sent.
class SignedOut : public std::runtime_error {
public:
    SignedOut() : std::runtime_error("no session") {}
};

// Whether a session token is stored.
QCoro::Task<bool> signedIn();

// Sends request with the session's bearer token (renewed first when it is
// about to expire). A 401 gets one renewal and, when that worked, one
// repetition. Fails with SignedOut before sending when no token is stored,
// and with TransportError (or BodyTooLargeError) as the client does; abort,
// when given, ends the exchange in flight.
QCoro::Task<HttpResponse> send(PinnedHttpClient& http, HttpRequest request, qint64 timeoutMs, qint64 maxBodyBytes,
                               std::shared_ptr<RequestAbort> abort = {});

// The body as the log keeps it: its first 500 characters.
QString cutBody(const QByteArray& body);

// One diagnostic record: level "error" for 401 and 403, else "warn"; the
// extras "endpoint", "statusCode" and "responseBody" when given. Its own
// failure is swallowed.
QCoro::Task<> record(QString tag, QString message, QString endpoint, std::optional<int> status,
                     std::optional<QByteArray> body, std::optional<CapturedError> cause);

}  // namespace casoru::support_link
