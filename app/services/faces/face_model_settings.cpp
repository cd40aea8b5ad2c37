/*
 * Reads the model settings from the configuration text, checking each entry by its kind, and holds
 * one process-wide set of them. fromConfigJson starts from the defaults and lets faceSettingRead
 * overwrite single fields. current() fills the shared slot from the configuration file when it is
 * empty, install() puts a given set there, and reset() empties it so that the next current() reads
 * the file again.
 */
#include "app/services/faces/face_model_settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <optional>

#include "app/core/json_depth.h"
#include "app/platform/app_config.h"

namespace casoru {
namespace {

constexpr qint64 kFaceSettingsMaxFileBytes = 1024 * 1024;

// Empty means not read yet, which is how current() tells a first use from settings that were
// installed.
std::optional<FaceModelSettings>& faceSettingsInstalled()
{
    static std::optional<FaceModelSettings> installed;
    return installed;
}

bool faceSettingsIsSha256(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

enum class FaceSettingKind { address, pin, path };

// An absent key leaves the field alone and reports nothing. A string that is empty after trimming
// counts as valid and does overwrite the field, so "cascadeSha256": "" clears the default pin. A
// value of another type or a wrong form keeps the default and adds a line to found.
void faceSettingRead(const nlohmann::ordered_json& v, const char* key, FaceSettingKind kind, QString& field,
                     QStringList& found)
{
    if (!v.contains(key))
        return;
    const auto& e = v[key];
    bool fine = e.is_string();
    QString t = fine ? QString::fromStdString(e.get<std::string>()).trimmed() : QString();
    if (fine && !t.isEmpty()) {
        switch (kind) {
        case FaceSettingKind::address: {
            const QUrl url(t, QUrl::StrictMode);
            fine = url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
            break;
        }
        case FaceSettingKind::pin:
            // Lower-cased before the check because pins are later compared as plain text with a
            // lower-case digest; an upper-case pin is therefore accepted.
            t = t.toLower();
            fine = faceSettingsIsSha256(t);
            break;
        // Only the form of the path is checked, not whether the file exists.
        case FaceSettingKind::path: fine = QDir::isAbsolutePath(t); break;
        }
    }
    if (fine)
        field = t;
    else
        found << QStringLiteral("faceModels.%1 is not valid").arg(QString::fromLatin1(key));
}

}  // namespace

FaceModelSettings FaceModelSettings::fromConfigJson(const QByteArray& json, QStringList* problems)
{
    FaceModelSettings s;
    QStringList found;
    const nlohmann::ordered_json doc = parseJsonBounded(json);
    // Text that is no JSON object, or one without this key, gives the defaults without reporting a
    // problem.
    if (doc.is_object() && doc.contains("faceModels")) {
        const auto& v = doc["faceModels"];
        if (!v.is_object()) {
            found << QStringLiteral("faceModels is not an object");
        } else {
            faceSettingRead(v, "packUrl", FaceSettingKind::address, s.packUrl, found);
            faceSettingRead(v, "recognizerSha256", FaceSettingKind::pin, s.recognizerSha256, found);
            faceSettingRead(v, "detectorUrl", FaceSettingKind::address, s.detectorUrl, found);
            faceSettingRead(v, "detectorSha256", FaceSettingKind::pin, s.detectorSha256, found);
            faceSettingRead(v, "cascadeFile", FaceSettingKind::path, s.cascadeFile, found);
            faceSettingRead(v, "cascadeSha256", FaceSettingKind::pin, s.cascadeSha256, found);
        }
    }
    if (problems)
        *problems << found;
    return s;
}

const FaceModelSettings& FaceModelSettings::current()
{
    // The returned reference points into the shared slot, so install() and reset() affect what it
    // refers to. Code that keeps settings across a wait should take a copy.
    std::optional<FaceModelSettings>& installed = faceSettingsInstalled();
    if (!installed) {
        QFile file(appConfigPath());
        QByteArray text;
        // A missing, unreadable or oversized file leaves the text empty, and the defaults then
        // stay in force until reset() or install().
        if (file.size() <= kFaceSettingsMaxFileBytes && file.open(QIODevice::ReadOnly))
            text = file.readAll();
        installed = fromConfigJson(text);
    }
    return *installed;
}

void FaceModelSettings::install(const FaceModelSettings& settings)
{
    faceSettingsInstalled() = settings;
}

void FaceModelSettings::reset()
{
    faceSettingsInstalled().reset();
}

}  // namespace casoru
