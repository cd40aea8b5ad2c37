/*
 * Turns a route word into the paths, keys and texts of the device settings page. The word is
 * trimmed and lower-cased once, then looked up among the hub words and after that in kRows; the
 * first match fills the result and returns. A word that neither table holds falls through to the
 * smart plug values at the end, so the lookup has no failure result.
 */
#include "app/features/devices/domain/device_settings_family.h"

namespace casoru {
namespace {

struct Row {
    // Up to six route words for one kind. A row that lists fewer leaves the rest null, and the
    // lookup has to skip those.
    const char* words[6];
    const char* kind;
    const char* deletePath;
    const char* idKey;
    const char* subtitle;
    const char* picture;
};

// The route words stand in lower case because they are compared with the lower-cased word; one
// with a capital letter would never match.
constexpr Row kRows[] = {
    {{"temperature"}, "Temperature", "/Temperature/delete", "temperatureId", "Temperature sensor", "temperature"},
    {{"camera", "cameras"}, "Cameras", "/Cameras/delete", "cameraId", "Camera", "camera"},
    {{"flamedetector"}, "FlameDetector", "/FlameDetector/delete", "flameDetectorId", "Flame detector", "flame"},
    {{"gasdetector"}, "GasDetector", "/GasDetector/delete", "gasDetectorId", "Gas detector", "gas"},
    {{"smokedetector"}, "SmokeDetector", "/SmokeDetector/delete", "smokeDetectorId", "Smoke detector", "smoke"},
    {{"curtain"}, "Curtain", "/Curtain/delete", "curtainId", "Curtain", "curtain"},
    {{"garagedoor"}, "GarageDoor", "/GarageDoor/delete", "garageDoorId", "Garage door", "garage"},
    {{"window"}, "Window", "/Window/delete", "windowId", "Window", "window"},
    {{"doorrail"}, "DoorRail", "/DoorRail/delete", "doorRailId", "Door rail", "doorrail"},
    {{"blind"}, "Blind", "/Blind/delete", "blindId", "Blind", "blind"},
    {{"voicehub"}, "VoiceHub", "/VoiceHub/delete", "voiceHubId", "Voice hub", "mic"},
};

constexpr const char* kHubWords[] = {"hub",          "hublite",        "mainhub",
                                     "raspberryhub", "maincontroller", "maincontrollerhub"};

// A bare picture name becomes a path: "gas" gives "assets/icons/gas.svg".
QString asset(const char* name)
{
    return QStringLiteral("assets/icons/") + QLatin1String(name) + QStringLiteral(".svg");
}

}  // namespace

DeviceSettingsFamily DeviceSettingsFamily::fromRouteWord(const QString& routeWord)
{
    const QString word = routeWord.trimmed().toLower();
    DeviceSettingsFamily f;
    for (const char* hub : kHubWords) {
        if (word == QLatin1String(hub)) {
            // The kind word, paths and subtitle stay empty for a hub, so callers look at isHub
            // before they build a request from them.
            f.isHub = true;
            f.picture = asset("hub");
            return f;
        }
    }
    for (const Row& row : kRows) {
        for (const char* w : row.words) {
            if (w && word == QLatin1String(w)) {
                f.kindWord = QString::fromLatin1(row.kind);
                f.deletePath = QString::fromLatin1(row.deletePath);
                f.idKey = QString::fromLatin1(row.idKey);
                f.subtitle = QString::fromLatin1(row.subtitle);
                f.picture = asset(row.picture);
                f.isTemperature = f.kindWord == QLatin1String("Temperature");
                return f;
            }
        }
    }
    // The subtitle is left empty here, unlike in the rows above.
    f.isExtension = true;
    f.kindWord = QStringLiteral("Extension");
    f.deletePath = QStringLiteral("/extension/delete");
    f.idKey = QStringLiteral("deviceId");
    f.picture = asset("socket");
    return f;
}

}  // namespace casoru
