/*
 * Translates between the media names used in QML and the shared auto-download rules, reducing each
 * rule to on or off. The settings object belongs to the service registry and is held by reference,
 * so it has to outlive this screen.
 */
#include "app/features/settings/presentation/chat_auto_download_screen_state.h"

#include "app/core/service_registry.h"

namespace casoru {

ChatAutoDownloadScreenState::ChatAutoDownloadScreenState(QObject* parent)
    : QObject(parent), rules_(ServiceRegistry::current().get<ChatAutoDownloadSettings>())
{
    rules_.load();
    // No signal is needed: nothing can be connected or bound before the constructor returns.
    loading_ = false;
}

std::optional<AutoDownloadMedia> ChatAutoDownloadScreenState::mediaFromName(const QString& kind)
{
    for (AutoDownloadMedia m : {AutoDownloadMedia::photos, AutoDownloadMedia::videos, AutoDownloadMedia::files}) {
        if (ChatAutoDownloadSettings::mediaName(m) == kind)
            return m;
    }
    return std::nullopt;
}

bool ChatAutoDownloadScreenState::isOn(const QString& kind) const
{
    const std::optional<AutoDownloadMedia> m = mediaFromName(kind);
    return m && rules_.ruleFor(*m) != AutoDownloadRule::never;
}

void ChatAutoDownloadScreenState::choose(const QString& kind, bool on)
{
    const std::optional<AutoDownloadMedia> m = mediaFromName(kind);
    if (!m)
        return;
    // Only two rules are ever written from here, so switching a kind off and on again ends at
    // always, whatever rule it had before.
    rules_.setRule(*m, on ? AutoDownloadRule::always : AutoDownloadRule::never);
    ++revision_;
    emit changed();
}

}  // namespace casoru
