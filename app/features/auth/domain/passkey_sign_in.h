#pragma once
// The passkey road of the login screen: begin the ceremony with the service,
// let the security key answer, complete it, and store the session. The login
// screen owns busy and, on success, runs its post-login steps and enters the
// dashboard.
//
//   PasskeySignInResult r = co_await signInWithPasskey(identifierField.text());
//   if (r.signedIn) { co_await runPostLoginSideEffects(); enterDashboard(); }
//   else showNotice(r.notice);

#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

struct PasskeySignInResult {
    bool signedIn = false;
    bool cancelled = false;  // the user cancelled (no failure is recorded)
    QString notice;          // what to show when not signed in
};

QCoro::Task<PasskeySignInResult> signInWithPasskey(QString identifierText);

}  // namespace casoru
