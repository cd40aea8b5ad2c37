/*
 * Judges typed sign-in input and turns caught exceptions into sentences for the user. An
 * identifier goes through normalizeIdentifier before validateIdentifier, which does no trimming of
 * its own. The three exception functions rethrow their exception_ptr inside a local try, so the
 * exception's type picks the branch and the caller gets text back; a null pointer gives the
 * fallback sentence.
 */
#include "app/features/auth/domain/auth_rules.h"

#include <QRegularExpression>

#include "app/shared/services/api_response.h"

namespace casoru::auth {

QString normalizeIdentifier(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.contains(QLatin1Char('@')) ? trimmed.toLower() : trimmed;
}

bool looksLikeEmail(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(\A[^\s@]+@[^\s@]+\.[^\s@]+\z)"));
    return pattern.match(text).hasMatch();
}

std::optional<QString> validateIdentifier(const QString& normalized)
{
    if (normalized.isEmpty())
        return QStringLiteral("Enter your email or username");
    // Only text with "@" has to look like an address: "bob" is accepted as a user name, "bob@home"
    // is refused.
    if (normalized.contains(QLatin1Char('@')) && !looksLikeEmail(normalized))
        return QStringLiteral("Enter a valid email address");
    return std::nullopt;
}

std::optional<QString> validatePassword(const QString& password)
{
    if (password.isEmpty())
        return QStringLiteral("Enter your password");
    return std::nullopt;
}

QString loginErrorMessage(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException& e) {
        const std::optional<int> status = e.status();
        if (status) {
            const int s = *status;
            // Status 0 means no HTTP answer arrived, so only the wording separates the two cases:
            // "No internet connection" contains "internet", "Network error" does not.
            if (s == 0) {
                return e.message().contains(QLatin1String("internet"))
                    ? QStringLiteral("No internet connection — please try again")
                    : QStringLiteral("Couldn't reach the server — please check your connection and try again");
            }
            if (s == 400 || s == 401 || s == 403 || s == 404) {
                const QString message = e.message().trimmed();
                // The generic "Request failed" counts as no message at all; any other text in the
                // exception is shown as it is.
                if (message.isEmpty() || message == QLatin1String("Request failed"))
                    return QStringLiteral("Incorrect email/username or password");
                return message;
            }
            if (s == 429)
                return QStringLiteral("Too many attempts — please wait a minute and try again");
            // Statuses without a branch, such as 409, and exceptions without a status end in the
            // general sentence at the bottom.
            if (s >= 500)
                return QStringLiteral("Server is having trouble — please try again in a moment");
        }
    } catch (...) {
    }
    return QStringLiteral("Couldn't sign in — please try again");
}

QString requestFailureMessage(const std::exception_ptr& error, const QString& otherwise)
{
    // The REST client words an offline failure "No internet connection" and a
    // time-out "Network error"; reading the text would call the first a
    // refusal and the second offline, so the status decides.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException& e) {
        // An absent status does not compare equal to 0, so such an exception gives `otherwise`.
        if (e.status() == 0)
            return QStringLiteral("Network not connected");
    } catch (...) {
    }
    return otherwise;
}

QString failureText(const std::exception_ptr& error)
{
    try {
        // The handlers are tried in order, and AuthFlowError derives from std::exception, so it
        // must stay ahead of the general handler to be reached.
        if (error)
            std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const AuthFlowError& e) {
        return QStringLiteral("Exception: ") + e.message();
    } catch (const std::exception& e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Exception: unknown error");
}

}  // namespace casoru::auth
