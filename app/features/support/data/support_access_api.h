#pragma once
// The support-access request a support agent made for the signed-in
// account: GET "/support/access/my-pending-code". The answer never enters
// the offline response cache, so an old code is never shown as current.
//
//   std::optional<SupportAccessCode> c = co_await SupportAccessApi::pendingCode();

#include <QString>

#include <optional>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

// One pending request.
struct SupportAccessCode {
    QString code;
    QString requestedBy;
    QString reason;
    qint64 expiresInSeconds = 0;  // whole seconds, never below 0
};

class SupportAccessApi {
public:
    // The first pending request; none when there is none. ApiException on
    // a refusal, JsonTypeError on an answer of another shape.
    static QCoro::Task<std::optional<SupportAccessCode>> pendingCode();

    // The reader of the answer's data: "codes" absent, null or empty is
    // none; a "codes" that is not a list, a first element that is not an
    // object, or a code that is neither text nor a whole number fails with
    // JsonTypeError. The expiry is cut to whole seconds, a negative one 0.
    static std::optional<SupportAccessCode> readPending(const nlohmann::ordered_json& data);
};

}  // namespace casoru
