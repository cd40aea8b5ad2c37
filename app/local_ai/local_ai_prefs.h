#pragma once
// The local AI's own preferences: the model chosen for each task, a default
// prompt per task and the remote catalog's address. Stateless: every call
// reads or writes the preferences store, so any number of instances agree.
//
//   LocalAiPrefs prefs;
//   prefs.setActiveModelAndPromote(entry, modelTaskKey(ModelTask::chat));
//   std::optional<QString> chosen = prefs.getActiveModel("ask_image");
//   ModelCatalogRepo repo(prefs.getRemoteCatalogUrl());
//
// Choices are kept under the task's key word ("local_ai_active_model_ask_image"),
// prompts under the task's value name ("local_ai_default_prompt_askImage").
// A stored value of another type than text reads as absent. Failures of the
// store raise PreferencesError.

#include <QString>

#include <optional>

#include "app/local_ai/model_entry.h"

namespace casoru {

class LocalAiPrefs {
public:
    static constexpr const char* kActiveModelPrefix = "local_ai_active_model_";
    static constexpr const char* kDefaultPromptPrefix = "local_ai_default_prompt_";
    static constexpr const char* kRemoteCatalogKey = "local_ai_remote_catalog_url";

    std::optional<QString> getActiveModel(const QString& taskKey) const;
    void setActiveModel(const QString& taskKey, const QString& modelId);
    // Forgets the chat task's choice only.
    void clearActiveModel();
    // Chooses entry for taskKey, and for each other task it serves that has
    // no choice yet.
    void setActiveModelAndPromote(const ModelEntry& entry, const QString& taskKey);

    // Empty text when none is stored.
    QString getDefaultPrompt(ModelTask task) const;
    // Stored without its outer white space; nothing left removes it.
    void setDefaultPrompt(ModelTask task, const QString& prompt);

    std::optional<QString> getRemoteCatalogUrl() const;
    // Stored without its outer white space; nothing left removes it.
    void setRemoteCatalogUrl(const QString& address);
};

}  // namespace casoru
