#include "app/features/messages/data/chat_auto_download_settings.h"

#include <exception>

#include "app/platform/network_monitor.h"
#include "app/platform/preferences_store.h"

namespace casoru {

ChatAutoDownloadSettings::ChatAutoDownloadSettings(PreferencesStore& prefs, NetworkMonitor* network)
    : prefs_(prefs), network_(network)
{}

QString ChatAutoDownloadSettings::mediaName(AutoDownloadMedia media)
{
    switch (media) {
    case AutoDownloadMedia::photos: return QStringLiteral("photos");
    case AutoDownloadMedia::videos: return QStringLiteral("videos");
    case AutoDownloadMedia::files: break;
    }
    return QStringLiteral("files");
}

QString ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia media)
{
    return QStringLiteral("casoru:chatAutoDownload:") + mediaName(media) + QStringLiteral(":v1");
}

QString ChatAutoDownloadSettings::ruleText(AutoDownloadRule rule)
{
    switch (rule) {
    case AutoDownloadRule::wifi: return QStringLiteral("wifi");
    case AutoDownloadRule::always: return QStringLiteral("always");
    case AutoDownloadRule::never: break;
    }
    return QStringLiteral("never");
}

std::optional<AutoDownloadRule> ChatAutoDownloadSettings::ruleFromText(const QString& text)
{
    for (AutoDownloadRule r : {AutoDownloadRule::wifi, AutoDownloadRule::always, AutoDownloadRule::never}) {
        if (ruleText(r) == text)
            return r;
    }
    return std::nullopt;
}

AutoDownloadRule ChatAutoDownloadSettings::defaultRule(AutoDownloadMedia media)
{
    return media == AutoDownloadMedia::photos ? AutoDownloadRule::wifi : AutoDownloadRule::never;
}

AutoDownloadMedia ChatAutoDownloadSettings::mediaFor(ChatAttachmentKind kind)
{
    switch (kind) {
    case ChatAttachmentKind::image: return AutoDownloadMedia::photos;
    case ChatAttachmentKind::video: return AutoDownloadMedia::videos;
    case ChatAttachmentKind::audio:
    case ChatAttachmentKind::file: break;
    }
    return AutoDownloadMedia::files;
}

void ChatAutoDownloadSettings::load()
{
    if (loaded_)
        return;
    loaded_ = true;
    for (AutoDownloadMedia media : {AutoDownloadMedia::photos, AutoDownloadMedia::videos, AutoDownloadMedia::files}) {
        const std::optional<PreferencesStore::Json> stored = prefs_.value(prefsKey(media));
        if (!stored) {
            rules_[static_cast<int>(media)] = defaultRule(media);
            continue;
        }
        // A stored value that is no text stops the reading; the families
        // after it keep what they had.
        if (!stored->is_string())
            break;
        rules_[static_cast<int>(media)] =
            ruleFromText(QString::fromStdString(stored->get<std::string>())).value_or(defaultRule(media));
    }
}

AutoDownloadRule ChatAutoDownloadSettings::ruleFor(AutoDownloadMedia media) const
{
    return rules_[static_cast<int>(media)];
}

void ChatAutoDownloadSettings::setRule(AutoDownloadMedia media, AutoDownloadRule rule)
{
    rules_[static_cast<int>(media)] = rule;
    loaded_ = true;
    try {
        prefs_.setString(prefsKey(media), ruleText(rule));
    } catch (const std::exception&) {
        // The rule holds for this run; the store keeps its old value.
    }
}

bool ChatAutoDownloadSettings::shouldAutoDownload(ChatAttachmentKind kind)
{
    load();
    const AutoDownloadRule rule = ruleFor(mediaFor(kind));
    if (rule == AutoDownloadRule::never || !network_)
        return false;
    const QList<NetworkType> types = network_->current();
    const bool mobile = types.contains(NetworkType::Mobile);
    const bool unmetered = types.contains(NetworkType::Wifi) || types.contains(NetworkType::Ethernet) ||
        (!types.isEmpty() && !mobile && !types.contains(NetworkType::None));
    if (rule == AutoDownloadRule::wifi)
        return unmetered;
    return unmetered || mobile;
}

}  // namespace casoru
