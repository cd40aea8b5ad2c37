#pragma once
// Which catalog models a picker lists for a task, in which order, and the
// texts its rows show: sizes, and the advice for a download the model hub
// refused.
//
//   const QList<PickerEntry> rows = sortPickerEntries(catalog, ram.totalMb, installed, ModelTask::chat, measured);
//   formatModelSize(1536);                       // "1.5 GB"
//   if (auto hint = classify403(message, entry)) ... hint->title ...
//
// A model is dropped when what it needs (its measured figure, else its
// estimate) is above this computer's total memory; without a total nothing
// is dropped. The order: installed first (when the flags are known), the
// hub's own publishers ("google", "litert-community") before the others,
// publishers alphabetically, the newer family version first, the smaller
// download first.

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "app/local_ai/model_entry.h"

namespace casoru {

struct PickerEntry {
    ModelEntry entry;
    std::optional<qint64> measuredMb;
    bool operator==(const PickerEntry&) const = default;
};

QList<PickerEntry> sortPickerEntries(const QList<ModelEntry>& entries, std::optional<qint64> deviceTotalMb,
                                     const std::optional<QHash<QString, bool>>& installedById, ModelTask task,
                                     const std::optional<QHash<QString, qint64>>& measuredRuntimeMbById = std::nullopt);

// The family version read from the id and name ("gemma-3n" → 3, "qwen2.5" → 2):
// parameter counts and quantisation marks are skipped, and a first number
// above 30 (a year) counts as none, 0.
int modelVersionKey(const ModelEntry& entry);
// 0 for the hub's own publishers, 1 for every other.
int modelPublisherOrder(const ModelEntry& entry);

// "1023 MB", "1.5 GB", "10 GB".
QString formatModelSize(qint64 mb);

enum class AccessHintKind { license, tokenPermission };

struct AccessHint {
    AccessHintKind kind = AccessHintKind::license;
    QString url;
    QString title;
    QString message;
};

// The advice for a failed download's message: a token that may not read
// gated models, or a licence not yet accepted (only for an entry whose
// licence page is a web address); none for any other failure.
std::optional<AccessHint> classify403(const QString& message, const ModelEntry& entry);

// The model hub's token settings page, always over https.
QString modelHubTokenSettingsUrl();

// The address when it is a web page (http or https with a host): anything
// else (a script, a file, a custom scheme) is never opened from a row.
std::optional<QUrl> safeWebAddress(const std::optional<QString>& address);

}  // namespace casoru
