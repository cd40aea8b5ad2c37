#pragma once
// The catalog entry a local AI page was handed by id (from its inline list
// or the model picker), waiting for the container's catalog when it is not
// loaded yet. A failed catalog load is thrown.
//
//   const std::optional<ModelEntry> entry = co_await catalogEntryOf(container, id);

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/local_ai/model_entry.h"

namespace casoru {

class LocalAiContainer;

QCoro::Task<std::optional<ModelEntry>> catalogEntryOf(QPointer<LocalAiContainer> container, QString modelId);

// "Picked id <id> not in catalog"
QString pickedIdMissingText(const QString& modelId);

}  // namespace casoru
