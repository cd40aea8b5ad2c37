#include "app/local_ai/hf_token_storage.h"

#include "app/core/service_registry.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"

namespace casoru {
namespace {

// What lives for the run rather than in a store.
struct HfTokenRunState {
    std::optional<QString> remoteDefault;
    bool legacyMoveTried = false;
};

HfTokenRunState& tokenRunState()
{
    return ServiceRegistry::current().state<HfTokenRunState>();
}

// No token is built into the application; the step stays so that a build
// configured with one reads it in the same order.
constexpr const char* kBuiltInDefaultToken = "";

std::optional<QString> hfNonEmptyTrimmed(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QCoro::Task<> moveLegacyToken()
{
    const QString key = QString::fromLatin1(HfTokenStorage::kKey);
    auto& prefs = PreferencesStore::instance();
    const std::optional<QString> legacy = hfNonEmptyTrimmed(prefs.getString(key));
    if (!legacy)
        co_return;
    auto& secure = SecureStore::instance();
    const std::optional<QString> existing = co_await secure.read(key);
    if (!existing)
        co_await secure.write(key, *legacy);
    // Only once the secure store has a token is the old copy dropped.
    prefs.remove(key);
}

QCoro::Task<> moveLegacyTokenOnce()
{
    HfTokenRunState& state = tokenRunState();
    if (state.legacyMoveTried)
        co_return;
    state.legacyMoveTried = true;
    try {
        co_await moveLegacyToken();
    } catch (...) {
    }
}

QCoro::Task<std::optional<QString>> hfOwnToken()
{
    const std::optional<QString> stored =
        co_await SecureStore::instance().read(QString::fromLatin1(HfTokenStorage::kKey));
    co_return hfNonEmptyTrimmed(stored);
}

}  // namespace

QCoro::Task<std::optional<QString>> HfTokenStorage::read()
{
    co_await moveLegacyTokenOnce();
    std::optional<QString> own = co_await hfOwnToken();
    if (own)
        co_return own;
    std::optional<QString> fallback = tokenRunState().remoteDefault;
    if (!fallback)
        fallback = hfNonEmptyTrimmed(QString::fromLatin1(kBuiltInDefaultToken));
    co_return fallback;
}

QCoro::Task<> HfTokenStorage::write(QString token)
{
    co_await moveLegacyTokenOnce();
    co_await SecureStore::instance().write(QString::fromLatin1(kKey), token.trimmed());
}

QCoro::Task<> HfTokenStorage::clear()
{
    co_await SecureStore::instance().remove(QString::fromLatin1(kKey));
    try {
        PreferencesStore::instance().remove(QString::fromLatin1(kKey));
    } catch (const PreferencesError&) {
        // The secure entry is gone, which is what the user asked for.
    }
}

QCoro::Task<bool> HfTokenStorage::isSet()
{
    const std::optional<QString> token = co_await read();
    co_return token.has_value();
}

QCoro::Task<bool> HfTokenStorage::hasOverride()
{
    co_await moveLegacyTokenOnce();
    const std::optional<QString> own = co_await hfOwnToken();
    co_return own.has_value();
}

void HfTokenStorage::setRemoteDefault(const QString& token)
{
    tokenRunState().remoteDefault = hfNonEmptyTrimmed(token);
}

}  // namespace casoru
