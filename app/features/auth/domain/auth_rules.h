#pragma once
// The sign-in, sign-up and reset screens' rules on what the user typed and
// the sentences their failures turn into. Pure functions, so the screens'
// states and their tests share one definition.

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace casoru::auth {

// Surrounding blanks removed; an identifier with "@" is an e-mail address
// and is lower-cased, a user name keeps its case.
QString normalizeIdentifier(const QString& text);

// The error for a normalised identifier, or none when it is accepted:
// "Enter your email or username" when empty, "Enter a valid email address"
// when it holds "@" but is not shaped like an address.
std::optional<QString> validateIdentifier(const QString& normalized);

// The password is taken exactly as typed; only an empty one is refused.
std::optional<QString> validatePassword(const QString& password);

// Whether the whole text is shaped like an e-mail address
// (^[^\s@]+@[^\s@]+\.[^\s@]+$, case-sensitive).
bool looksLikeEmail(const QString& text);

// The notice for a failed sign-in, chosen by the failure's HTTP status.
QString loginErrorMessage(const std::exception_ptr& error);

// The notice of the sign-up and reset screens for a failed request: a
// failure that never reached the server (no connection, time-out) gives
// "Network not connected", any other failure `otherwise`.
QString requestFailureMessage(const std::exception_ptr& error, const QString& otherwise);

// The text a failure shows under the verification button: the text form
// of an ApiException ("ApiException(<status>): <message>"), or "Exception: "
// followed by any other failure's own text.
QString failureText(const std::exception_ptr& error);

// A failure of the screens' own checks (a missing user id...), shown as
// "Exception: <message>".
class AuthFlowError : public std::exception {
public:
    explicit AuthFlowError(QString message) : message_(std::move(message)), what_(message_.toStdString()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString message_;
    std::string what_;
};

}  // namespace casoru::auth
