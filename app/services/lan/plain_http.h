#pragma once
// Short HTTP exchanges that go around the REST client: the reachability
// probe of the backend and the signed requests to devices on the local
// network. One deadline on the application clock covers the whole exchange;
// redirects are never followed (a 3xx is an answer like any other); TLS is
// verified as everywhere else; the answer body is capped.
//
//   PlainHttp http;
//   std::optional<PlainHttp::Answer> a =
//       co_await http.send("POST", url, {{"Content-Type", "application/json"}}, body, 2000);
//   if (a && a->status >= 200 && a->status < 300) ...
//
// No answer (refused, reset, time-out, invalid address, body over the cap)
// is nullopt. Exchanges still open when the object goes are aborted, and
// their callers see nullopt.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/platform/network_access.h"

namespace casoru {

class PlainHttp : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    static constexpr qint64 kMaxBodyBytes = 256 * 1024;

    struct Answer {
        int status = 0;
        QByteArray body;
    };

    explicit PlainHttp(QObject* parent = nullptr);
    ~PlainHttp() override;

    QCoro::Task<std::optional<Answer>> send(QByteArray method, QUrl url, Headers headers,
                                            std::optional<QByteArray> body, qint64 timeoutMs);

    // Aborts every open exchange.
    void abortAll();

private:
    NetworkAccessManager network_;
};

}  // namespace casoru
