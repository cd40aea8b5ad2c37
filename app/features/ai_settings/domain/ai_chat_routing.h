#pragma once
// Whether the user's AI chats should first go to a provider on this
// computer: yes only when the user's configuration names the provider
// "local" and either no host or this computer's AI host. The
// configuration is fetched once per signed-in user and then kept; a failed
// fetch keeps nothing, so the next question asks again.
//
//   if (co_await routing.prefersLocal()) ...   // never fails

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/ai_settings/data/ai_provider_api.h"

namespace casoru {

class AiChatRouting : public QObject {
    Q_OBJECT
public:
    // thisHostDeviceId: this computer's AI host device id; it may throw.
    explicit AiChatRouting(std::function<QString()> thisHostDeviceId);

    static AiChatRouting& instance();

    QCoro::Task<bool> prefersLocal();
    // The rule on a known configuration.
    static bool prefersLocalFor(const std::optional<AiProviderConfig>& config,
                                const std::function<QString()>& thisHostDeviceId);

private:
    std::function<QString()> thisHostDeviceId_;
    std::optional<QString> keptFor_;
    std::optional<AiProviderConfig> kept_;
};

}  // namespace casoru
