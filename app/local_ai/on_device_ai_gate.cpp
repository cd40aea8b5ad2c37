#include "app/local_ai/on_device_ai_gate.h"

#include <QDir>
#include <QFileInfo>

#include "app/core/service_registry.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"

namespace casoru {

OnDeviceAiGate& OnDeviceAiGate::instance()
{
    return ServiceRegistry::current().get<OnDeviceAiGate>();
}

bool OnDeviceAiGate::derivedDefault()
{
    // The user ran on-device models before: model keys are still stored.
    auto& prefs = PreferencesStore::instance();
    if (!prefs.keysWithPrefix(QStringLiteral("model_")).isEmpty() ||
        !prefs.keysWithPrefix(QStringLiteral("local_ai_active_model_")).isEmpty())
        return true;
    // Or enrolled faces exist for the local recogniser.
    try {
        return QFileInfo::exists(QDir(AppPaths::supportDir()).filePath(QStringLiteral("face_embeddings.json")));
    } catch (...) {
        return false;
    }
}

QCoro::Task<bool> OnDeviceAiGate::ensureLoaded()
{
    if (loaded_)
        co_return enabled_;
    auto& prefs = PreferencesStore::instance();
    const QString key = QString::fromLatin1(kPreferenceKey);
    bool value = false;
    if (const auto stored = prefs.getBool(key)) {
        value = *stored;
    } else {
        value = derivedDefault();
        prefs.setBool(key, value);
    }
    loaded_ = true;
    publish(value);
    co_return value;
}

QCoro::Task<> OnDeviceAiGate::setEnabled(bool enabled)
{
    PreferencesStore::instance().setBool(QString::fromLatin1(kPreferenceKey), enabled);
    loaded_ = true;
    publish(enabled);
    co_return;
}

void OnDeviceAiGate::publish(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    emit enabledChanged();
}

void OnDeviceAiGate::resetForTest()
{
    enabled_ = false;
    loaded_ = false;
}

}  // namespace casoru
