#pragma once
// The envelope every REST answer is read into, and the failures the REST
// client raises.

#include <QString>

#include <exception>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/observability/error_kind.h"

namespace casoru {

using Json = nlohmann::ordered_json;

// success flag, message (never absent) and a data object. A value that is not
// a JSON object never stands in data directly: it is wrapped as {"value": v}.
struct ApiResponse {
    bool success = false;
    QString message;
    std::optional<Json> data;

    // The data object, or an empty object when there is none.
    Json dataOrEmpty() const { return data ? *data : Json::object(); }
};

// A REST failure: the HTTP status of a refused request, 0 for a transport
// failure or a time-out, and no status only when the address is not HTTPS.
class ApiException : public std::exception, public ClassifiedError {
public:
    ApiException(std::optional<int> status, QString message);

    // A transport failure (status 0) or a refusal by the server.
    ErrorKind errorKind() const override;
    std::optional<int> httpStatus() const override;

    std::optional<int> status() const { return status_; }
    const QString& message() const { return message_; }
    // "ApiException(<status>): <message>", an absent status printing as null.
    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::optional<int> status_;
    QString message_;
    std::string what_;
};

// The session could not be renewed; always status 401.
class SessionExpiredException : public ApiException {
public:
    explicit SessionExpiredException(QString message) : ApiException(401, std::move(message)) {}
};

}  // namespace casoru
