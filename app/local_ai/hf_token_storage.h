#pragma once
// The model hub access token for gated downloads: the user's own token in
// the secure store ("local_ai_hf_token"), else a run-time default the
// backend hands out, kept in memory for this run only. The token never
// enters the preferences store or a log.
//
//   HfTokenStorage tokens;
//   std::optional<QString> token = co_await tokens.read();   // SecureStoreError
//   co_await tokens.write(typed);                             // stored trimmed
//   HfTokenStorage::setRemoteDefault(fromBackend);
//
// Older versions kept the token in the preferences store; the first read,
// write or hasOverride of a run moves it to the secure store (unless the
// secure store has one already) and removes the preference. That move is
// tried once per run and its failures are ignored: a preference that could
// not be copied stays where it is for the next run. Every other failure of
// the secure store reaches the caller.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

class HfTokenStorage {
public:
    static constexpr const char* kKey = "local_ai_hf_token";

    // The token to use: the user's own, else the run-time default; none
    // when neither is set.
    QCoro::Task<std::optional<QString>> read();
    QCoro::Task<> write(QString token);
    // Deletes the user's own token (and any preference left by an older version).
    QCoro::Task<> clear();
    QCoro::Task<bool> isSet();
    // Whether the user stored a token of their own.
    QCoro::Task<bool> hasOverride();

    // The backend's token for this run; an empty one clears it.
    static void setRemoteDefault(const QString& token);
};

}  // namespace casoru
