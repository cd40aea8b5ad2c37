#pragma once
// What a hub link does when the hub refuses its token (401 on negotiate or
// on the WebSocket upgrade: the token was revoked before it expired): it asks
// the renewal for a token renewed now, once for that attempt, and tries again
// with it. Start-up installs the session's renewal; without one a refusal
// fails the attempt. Links without a token supplier never ask.
//
//   setHubTokenRenewal([] { return hubs::renewedSessionToken(); });

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace casoru {

using HubTokenRenewal = std::function<QCoro::Task<QString>()>;

void setHubTokenRenewal(HubTokenRenewal renewal);
// Whether hub links renew a refused token by themselves.
bool hasHubTokenRenewal();

namespace hubs {

// The session's access token after a renewal asked for now, whatever the
// stored expiry says; the stored token when the renewal fails (which never
// ends the session by itself).
QCoro::Task<QString> renewedSessionToken();

}  // namespace hubs
}  // namespace casoru
