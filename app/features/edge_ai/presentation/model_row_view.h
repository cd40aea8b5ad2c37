#pragma once
// What a model row shows for an entry in an install state: its figures, the
// actions it offers and the failure view's advice. A pure function, so the
// row's state only follows the notifier and hands its state in.
//
//   const ModelRowView v = describeModelRow(entry, notifier.state(), isActive, measuredMb);
//   v.progressText   // "Downloading… 37%"

#include <QString>
#include <QVariantList>

#include <optional>

#include "app/features/edge_ai/domain/install_status.h"
#include "app/features/edge_ai/domain/model_picker_rules.h"
#include "app/local_ai/model_entry.h"

namespace casoru {

struct ModelRowView {
    // {icon, text} per chip: size, memory, publisher, then the marks.
    QVariantList metaChips;
    QString phase;  // "notInstalled", "downloading", "installed", "failed"
    QString progressText;
    bool progressIndeterminate = false;
    double progressValue = 0;  // 0..1
    QString useLabel;
    bool useEnabled = false;
    bool canDelete = false;
    bool hasLicense = false;
    QString failureText;
    std::optional<AccessHint> hint;
    QString hintAction;  // "Open token settings", "Request access"
};

ModelRowView describeModelRow(const ModelEntry& entry, const InstallStatus& status, bool isActive,
                              std::optional<qint64> measuredMb);

}  // namespace casoru
