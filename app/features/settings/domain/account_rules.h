#pragma once
// The account screen's pure rules: picture addresses, initials, the public
// handle, the phone format, the password rules and the password-change
// failure texts.

#include <QString>
#include <QStringList>

#include <exception>

namespace casoru::account {

// Addresses on "localhost" / "127.0.0.1" or with an explicit port take the
// API base's scheme, host and port (none when the base has none); path,
// query and fragment stay. Other and relative addresses are unchanged.
// Empty text gives empty text.
QString normalizeMediaUrl(const QString& text, const QString& apiBase);

// First letters of the first two words of "first last", upper-cased; else
// the user name's first letter; else empty.
QString initials(const QString& firstName, const QString& lastName, const QString& userName);

// The handle in a field: trimmed, every "@" removed.
QString handleOf(const QString& text);

// Empty, or "+" and 7 to 15 digits.
bool phoneAcceptable(const QString& phone);

// What a new password lacks, in order: "uppercase", "lowercase", "special",
// "digit", "length".
QStringList missingPasswordRules(const QString& password);

// The value of the first "pictureUrl": "…" in an answer body, taken as
// written (escapes are not decoded); empty when there is none.
QString pictureUrlIn(const QString& body);

// The notice for a failed password change.
QString passwordChangeFailure(const std::exception_ptr& error);

// A failure the account screen raises for the user to read as it stands.
class UserFacingError : public std::exception {
public:
    explicit UserFacingError(QString text) : text_(std::move(text)), what_(text_.toStdString()) {}
    const char* what() const noexcept override { return what_.c_str(); }
    const QString& text() const { return text_; }

private:
    QString text_;
    std::string what_;
};

}  // namespace casoru::account
