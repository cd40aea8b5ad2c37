#pragma once
// Per media family, whether received media are fetched without a tap, and
// the decision for one attachment on the current network. The rules hold
// for every account on this computer (their preference keys carry no user).
//
//   ChatAutoDownloadSettings rules(prefs, network);   // the composition root owns one
//   if (rules.shouldAutoDownload(attachment.kind)) co_await media.download(url, name);
//   rules.setRule(AutoDownloadMedia::videos, AutoDownloadRule::always);
//
// Defaults: photos on Wi-Fi (and every link that is not mobile data),
// videos and files never.

#include <QString>

#include <array>
#include <optional>

#include "app/shared/models/chat_attachment.h"

namespace casoru {

class NetworkMonitor;
class PreferencesStore;

enum class AutoDownloadMedia { photos, videos, files };
enum class AutoDownloadRule { wifi, always, never };

class ChatAutoDownloadSettings {
public:
    // network may be null: then nothing is fetched by itself.
    ChatAutoDownloadSettings(PreferencesStore& prefs, NetworkMonitor* network);

    // Reads the stored rules once; a later call (or one after setRule) does nothing.
    void load();
    bool isLoaded() const { return loaded_; }
    AutoDownloadRule ruleFor(AutoDownloadMedia media) const;
    // Takes effect at once; a failure to store it is ignored.
    void setRule(AutoDownloadMedia media, AutoDownloadRule rule);
    bool shouldAutoDownload(ChatAttachmentKind kind);

    // "casoru:chatAutoDownload:<photos|videos|files>:v1"
    static QString prefsKey(AutoDownloadMedia media);
    static QString mediaName(AutoDownloadMedia media);
    // "wifi", "always", "never"
    static QString ruleText(AutoDownloadRule rule);
    // Exact text only; nothing for another.
    static std::optional<AutoDownloadRule> ruleFromText(const QString& text);
    static AutoDownloadRule defaultRule(AutoDownloadMedia media);
    static AutoDownloadMedia mediaFor(ChatAttachmentKind kind);

private:
    PreferencesStore& prefs_;
    NetworkMonitor* network_;
    std::array<AutoDownloadRule, 3> rules_{AutoDownloadRule::wifi, AutoDownloadRule::never, AutoDownloadRule::never};
    bool loaded_ = false;
};

}  // namespace casoru
