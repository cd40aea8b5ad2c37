#pragma once
// The one-time state and PKCE code verifier of an outside sign-in. begin()
// makes them before the browser opens; the "casoru://auth" redirect hands its
// state back, and the verifier is released only when the state matches.
// Whatever the outcome, a verification consumes the pending values, so a
// state works once. The values are also kept in the secure store, so a
// redirect that arrives after a restart can still be verified.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

struct OAuthChallenge {
    QString state;
    QString codeChallenge;
    QString codeChallengeMethod;  // always "S256"
};

class OAuthPkce {
public:
    static constexpr auto kStateKey = "oauth_state";
    static constexpr auto kVerifierKey = "oauth_code_verifier";
    static constexpr auto kGithubStateKey = "oauth_github_state";

    // A fresh state and verifier (replacing any pending ones).
    static QCoro::Task<OAuthChallenge> begin();
    // A fresh GitHub state (no PKCE on that flow).
    static QCoro::Task<QString> beginGithub();

    // The pending verifier when `returned` matches the pending state, else none.
    static QCoro::Task<std::optional<QString>> verifyAndConsume(std::optional<QString> returned);
    // True when `returned` matches the pending GitHub state.
    static QCoro::Task<bool> verifyAndConsumeGithub(std::optional<QString> returned);

    static QCoro::Task<> clear();
    static QCoro::Task<> clearGithub();

    // Forgets the in-memory copies only, as a restart of the process does.
    static void forgetInMemory();
};

}  // namespace casoru
