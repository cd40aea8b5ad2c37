#pragma once
// Opens the system's own page where a user grants this application the
// microphone and camera. Answers false when this desktop has none to open.
//
//   ServiceRegistry::current().get<PrivacySettingsOpener>().open();

#include <QStringList>

namespace casoru {

class PrivacySettingsOpener {
public:
    virtual ~PrivacySettingsOpener() = default;
    virtual bool open() = 0;
};

// The desktop's settings program at its privacy page, the first one of a
// known list that is installed.
class DesktopPrivacySettingsOpener final : public PrivacySettingsOpener {
public:
    bool open() override;
};

}  // namespace casoru
