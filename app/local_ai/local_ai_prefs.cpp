#include "app/local_ai/local_ai_prefs.h"

#include "app/platform/preferences_store.h"

namespace casoru {
namespace {

QString activeModelKey(const QString& taskKey)
{
    return QString::fromLatin1(LocalAiPrefs::kActiveModelPrefix) + taskKey;
}

QString defaultPromptKey(ModelTask task)
{
    return QString::fromLatin1(LocalAiPrefs::kDefaultPromptPrefix) + modelTaskName(task);
}

// Stores the text trimmed, or removes the key when nothing is left.
void storeTrimmedOrRemove(const QString& key, const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        PreferencesStore::instance().remove(key);
    else
        PreferencesStore::instance().setString(key, trimmed);
}

}  // namespace

std::optional<QString> LocalAiPrefs::getActiveModel(const QString& taskKey) const
{
    return PreferencesStore::instance().getString(activeModelKey(taskKey));
}

void LocalAiPrefs::setActiveModel(const QString& taskKey, const QString& modelId)
{
    PreferencesStore::instance().setString(activeModelKey(taskKey), modelId);
}

void LocalAiPrefs::clearActiveModel()
{
    PreferencesStore::instance().remove(activeModelKey(modelTaskKey(ModelTask::chat)));
}

void LocalAiPrefs::setActiveModelAndPromote(const ModelEntry& entry, const QString& taskKey)
{
    setActiveModel(taskKey, entry.id);
    for (ModelTask task : entry.tasks) {
        const QString key = modelTaskKey(task);
        if (key != taskKey && !getActiveModel(key))
            setActiveModel(key, entry.id);
    }
}

QString LocalAiPrefs::getDefaultPrompt(ModelTask task) const
{
    return PreferencesStore::instance().getString(defaultPromptKey(task)).value_or(QString());
}

void LocalAiPrefs::setDefaultPrompt(ModelTask task, const QString& prompt)
{
    storeTrimmedOrRemove(defaultPromptKey(task), prompt);
}

std::optional<QString> LocalAiPrefs::getRemoteCatalogUrl() const
{
    return PreferencesStore::instance().getString(QString::fromLatin1(kRemoteCatalogKey));
}

void LocalAiPrefs::setRemoteCatalogUrl(const QString& address)
{
    storeTrimmedOrRemove(QString::fromLatin1(kRemoteCatalogKey), address);
}

}  // namespace casoru
