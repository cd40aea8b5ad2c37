#pragma once
// Whether the user's AI chats should first go to a provider on this
// computer: yes only when the user's configuration names the provider
// "local" and either no host or this computer's AI host. The configuration
// is fetched once per signed-in user and then kept until a save of the
// configuration (AiConfigSave) clears it; a failed fetch keeps nothing, so
// the next question asks again.
//
//   const bool local = co_await routing.prefersLocal();      // never fails
//   const auto c = co_await routing.config();                // none when it cannot be fetched
//   const bool tools = c && c->useDeviceControl;

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/ai_settings/data/ai_provider_records.h"

namespace casoru {

class AiChatRouting : public QObject {
    Q_OBJECT
public:
    // thisHostDeviceId: this computer's AI host device id; it may throw.
    explicit AiChatRouting(std::function<QString()> thisHostDeviceId);

    static AiChatRouting& instance();

    // The signed-in user's configuration, kept after its first successful
    // fetch; none when it cannot be fetched. Never fails.
    QCoro::Task<std::optional<AiProviderConfig>> config();
    QCoro::Task<bool> prefersLocal();
    // "local" and "hub": providers that answer on the user's own devices.
    static bool isLocalProvider(const QString& provider);
    // Forgets the kept configuration; the next question fetches it again.
    void clearCache();

    // The rule on a known configuration.
    static bool prefersLocalFor(const std::optional<AiProviderConfig>& config,
                                const std::function<QString()>& thisHostDeviceId);

private:
    std::function<QString()> thisHostDeviceId_;
    std::optional<QString> keptFor_;
    std::optional<AiProviderConfig> kept_;
    // Moves on every clear, so a fetch that was under way when the
    // configuration was saved does not keep what it read before the save.
    quint64 generation_ = 0;
};

}  // namespace casoru
