/*
 * Builds the sign-in addresses and recognises a cancelled sign-in from its error. Both address
 * functions encode their parameters with encodedQuery and put them on a configured base through
 * withPathAndQuery.
 */
#include "app/shared/services/social_login_url.h"

#include <QStringList>

namespace casoru {

namespace {

QString encodedQuery(std::initializer_list<std::pair<const char*, QString>> pairs)
{
    QStringList parts;
    for (const auto& [key, value] : pairs)
        parts << QString::fromLatin1(key) + QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(value));
    return parts.join(QLatin1Char('&'));
}

// Scheme, host and port come from the base; its own path, query and fragment are replaced. The
// query is already encoded, and StrictMode makes QUrl take it as it stands instead of repairing
// it.
QUrl withPathAndQuery(const QUrl& base, const QString& path, const QString& query)
{
    QUrl url = base;
    url.setPath(path);
    url.setFragment(QString());
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

}  // namespace

QUrl serviceSignInUrl(const QUrl& apiBase, const QString& provider, const QString& state, const QString& codeChallenge,
                      const QString& codeChallengeMethod)
{
    const QString path = provider.toLower() == QLatin1String("microsoft") ? QStringLiteral("/Token/Microsoft")
                                                                          : QStringLiteral("/Token/Google");
    return withPathAndQuery(apiBase, path,
                            encodedQuery({{"useCookies", QStringLiteral("false")},
                                          {"mode", QStringLiteral("app")},
                                          {"returnUrl", QString::fromLatin1(kOAuthRedirect)},
                                          {"state", state},
                                          {"code_challenge", codeChallenge},
                                          {"code_challenge_method", codeChallengeMethod}}));
}

QUrl githubSignInUrl(const QUrl& authorizeBase, const QString& clientId, const QString& state)
{
    return withPathAndQuery(authorizeBase, QStringLiteral("/login/oauth/authorize"),
                            encodedQuery({{"client_id", clientId},
                                          {"redirect_uri", QString::fromLatin1(kOAuthRedirect)},
                                          {"scope", QStringLiteral("read:user user:email")},
                                          {"state", state}}));
}

// The code must equal a cancel word, while the text need only contain one, both in any case:
// "Login canceled by user" counts. An empty code matches nothing and leaves the decision to the
// text.
bool isSocialLoginCancel(const QString& errorText, const QString& code)
{
    const QString upperCode = code.toUpper();
    if (upperCode == QLatin1String("CANCELED") || upperCode == QLatin1String("CANCELLED"))
        return true;
    const QString upper = errorText.toUpper();
    for (const char* word :
         {"CANCELED", "CANCELLED", "USER CANCELLED", "USER CANCELED", "USER_CANCELED", "CANCELEDLOGIN"}) {
        if (upper.contains(QLatin1String(word)))
            return true;
    }
    // These two are compared with their case as written, against the original text and not the
    // upper-case copy.
    return errorText.contains(QLatin1String("WebAuthenticationSession error 1")) ||
        errorText.contains(QLatin1String("WebAuthenticationSession error 3"));
}

}  // namespace casoru
