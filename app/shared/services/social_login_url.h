#pragma once
// The addresses the browser opens for a sign-in with an outside account.

#include <QString>
#include <QUrl>

namespace casoru {

// Where every outside sign-in comes back to.
inline constexpr auto kOAuthRedirect = "casoru://auth";

// Google and Microsoft go through the service's start endpoints with a state
// and a PKCE challenge; any other word than "microsoft" leads to Google.
QUrl serviceSignInUrl(const QUrl& apiBase, const QString& provider, const QString& state, const QString& codeChallenge,
                      const QString& codeChallengeMethod);

// GitHub's own authorisation page, with a state only.
QUrl githubSignInUrl(const QUrl& authorizeBase, const QString& clientId, const QString& state);

// True when a failure of the browser sign-in means that the user cancelled.
// `code` is the platform failure's code, when the failure has one.
bool isSocialLoginCancel(const QString& errorText, const QString& code = {});

}  // namespace casoru
