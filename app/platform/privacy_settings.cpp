/*
 * Tries known settings programs in order until one starts, detached so that it can outlive the
 * application.
 */
#include "app/platform/privacy_settings.h"

#include <QProcess>
#include <QStandardPaths>

namespace casoru {

bool DesktopPrivacySettingsOpener::open()
{
    struct Candidate {
        const char* program;
        QStringList arguments;
    };
    const Candidate candidates[] = {
        {"gnome-control-center", {QStringLiteral("privacy")}},
        {"systemsettings", {QStringLiteral("kcm_camera")}},
        {"xfce4-settings-manager", {}},
    };
    for (const Candidate& c : candidates) {
        // Empty when the program is not on the PATH; a failed start also moves on to the next
        // candidate.
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(c.program));
        if (!path.isEmpty() && QProcess::startDetached(path, c.arguments))
            return true;
    }
    return false;
}

}  // namespace casoru
