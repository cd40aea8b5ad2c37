/*
 * Creates the one-time values of a browser sign-in and later checks the state that comes back
 * against them. begin and beginGithub put the values in Pending and in the secure store; the
 * verify functions take them out of Pending, fall back to the store when memory has no state, and
 * ask for both places to be cleared before they compare. The GitHub state is kept apart, so the
 * two flows do not overwrite each other.
 */
#include "app/shared/services/oauth_pkce.h"

#include "app/core/service_registry.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/pkce.h"

namespace casoru {

namespace {

struct Pending {
    std::optional<QString> state;
    std::optional<QString> verifier;
    std::optional<QString> githubState;
};

Pending& pending()
{
    return ServiceRegistry::current().state<Pending>();
}

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

// The in-memory copy still serves this process when the store refuses.
QCoro::Task<> safeWrite(QString name, QString value)
{
    auto& store = SecureStore::instance();
    try {
        co_await store.write(name, value);
        co_return;
    } catch (const std::exception&) {
    }
    // C++ allows no co_await inside a catch handler, so the retry stands after it; a first write
    // that succeeds has already returned.
    try {
        co_await store.remove(name);
        co_await store.write(name, value);
    } catch (const std::exception&) {
    }
}

QCoro::Task<std::optional<QString>> safeRead(QString name)
{
    try {
        co_return co_await SecureStore::instance().read(name);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<> safeRemove(QString name)
{
    try {
        co_await SecureStore::instance().remove(name);
    } catch (const std::exception&) {
    }
}

bool matches(const std::optional<QString>& expected, const std::optional<QString>& returned)
{
    // An absent or empty expected state never matches, so a redirect with an empty state is
    // refused when nothing was pending.
    return expected && !expected->isEmpty() && returned && *returned == *expected;
}

}  // namespace

QCoro::Task<OAuthChallenge> OAuthPkce::begin()
{
    const QString state = pkce::randomUrlSafe(32);
    const QString verifier = pkce::randomUrlSafe(64);
    // Set before the first await, so a redirect can be verified even while the store is still
    // writing or after it refused.
    pending().state = state;
    pending().verifier = verifier;
    co_await safeWrite(key(kStateKey), state);
    co_await safeWrite(key(kVerifierKey), verifier);
    co_return OAuthChallenge{state, pkce::s256Challenge(verifier), QStringLiteral("S256")};
}

QCoro::Task<QString> OAuthPkce::beginGithub()
{
    const QString state = pkce::randomUrlSafe(32);
    pending().githubState = state;
    co_await safeWrite(key(kGithubStateKey), state);
    co_return state;
}

QCoro::Task<std::optional<QString>> OAuthPkce::verifyAndConsume(std::optional<QString> returned)
{
    // Taken out of memory before anything is awaited, so a redirect handled at
    // the same moment cannot use the same values.
    std::optional<QString> state = std::exchange(pending().state, std::nullopt);
    std::optional<QString> verifier = std::exchange(pending().verifier, std::nullopt);
    if (!state) {
        // Both are read from the store together, so a verifier left in memory is not paired with a
        // stored state.
        state = co_await safeRead(key(kStateKey));
        verifier = co_await safeRead(key(kVerifierKey));
    }
    co_await clear();
    // A match whose verifier was missing also answers none, which the caller sees as a mismatch.
    if (matches(state, returned))
        co_return verifier;
    co_return std::nullopt;
}

QCoro::Task<bool> OAuthPkce::verifyAndConsumeGithub(std::optional<QString> returned)
{
    std::optional<QString> state = std::exchange(pending().githubState, std::nullopt);
    if (!state)
        state = co_await safeRead(key(kGithubStateKey));
    co_await clearGithub();
    co_return matches(state, returned);
}

QCoro::Task<> OAuthPkce::clear()
{
    pending().state.reset();
    pending().verifier.reset();
    co_await safeRemove(key(kStateKey));
    co_await safeRemove(key(kVerifierKey));
}

QCoro::Task<> OAuthPkce::clearGithub()
{
    pending().githubState.reset();
    co_await safeRemove(key(kGithubStateKey));
}

void OAuthPkce::forgetInMemory()
{
    // After this a verification finds no state in memory and takes the store path.
    pending() = Pending{};
}

}  // namespace casoru
