/*
 * Joins the LanAuth functions to the stored key: the request methods await the pair from
 * LanCredentials and then sign or verify without suspending again. The beacon methods run through
 * the request methods with a fixed method and path, so both kinds use the same key and the same
 * nonce record.
 */
#include "app/services/lan/lan_call_auth.h"

#include "app/core/service_registry.h"
#include "app/services/lan/lan_auth.h"
#include "app/services/lan/lan_credentials.h"
#include "app/services/lan/lan_nonce_record.h"

namespace casoru {

namespace {

struct LanCallAuthReplayState {
    LanNonceRecord record;
};

}  // namespace

LanNonceRecord& LanCallAuth::replaySet()
{
    return ServiceRegistry::current().state<LanCallAuthReplayState>().record;
}

// By-value parameters live in the coroutine's frame, so they are still there after the co_await,
// when a caller's temporaries may be gone.
QCoro::Task<std::optional<QString>> LanCallAuth::signHeader(QString body, QString method, QString path)
{
    const std::optional<LanKeyPair> key = co_await ServiceRegistry::current().get<LanCredentials>().get();
    if (!key)
        co_return std::nullopt;
    const QString header =
        LanAuth::sign(body, method, LanAuth::newNonce(), path, key->psk, key->id, LanAuth::nowSecs());
    // An undecodable key ends like a missing one: the caller gets nullopt, not an empty header.
    if (header.isEmpty())
        co_return std::nullopt;
    co_return header;
}

QCoro::Task<std::optional<QString>> LanCallAuth::signBeacon(QString body)
{
    // Arguments and the task are named: GCC 12 frees temporaries of a
    // co_await expression twice.
    const QString method = QString::fromLatin1(kBeaconMethod);
    const QString path = QString::fromLatin1(kBeaconPath);
    auto signing = signHeader(body, method, path);
    const std::optional<QString> header = co_await signing;
    co_return header;
}

QCoro::Task<bool> LanCallAuth::verifyHeader(QString body, QString header, QString method, QString path)
{
    const std::optional<LanKeyPair> key = co_await ServiceRegistry::current().get<LanCredentials>().get();
    if (!key)
        co_return false;
    // The record is looked up after the wait, in the registry current at that moment.
    co_return LanAuth::verify(body, header, method, path, key->psk, key->id, replaySet());
}

QCoro::Task<bool> LanCallAuth::verifyBeacon(QString header, QString body)
{
    const QString method = QString::fromLatin1(kBeaconMethod);
    const QString path = QString::fromLatin1(kBeaconPath);
    auto checking = verifyHeader(body, header, method, path);
    const bool verified = co_await checking;
    co_return verified;
}

}  // namespace casoru
