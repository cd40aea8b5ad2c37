/*
 * Turns a catalog entry, its install status and two extra facts into the values a model row
 * displays. Chips, phase, license flag and label are filled for every status; a switch on the
 * status kind then adds what belongs to that kind. Fields it does not reach keep the defaults of a
 * fresh ModelRowView, so a row that is not installed has no progress, no delete and a disabled use
 * button.
 */
#include "app/features/edge_ai/presentation/model_row_view.h"

#include <QVariantMap>

#include <algorithm>

namespace casoru {

namespace {

QVariantMap modelRowChip(const char* icon, const QString& text)
{
    return {{QStringLiteral("icon"), QString::fromLatin1(icon)}, {QStringLiteral("text"), text}};
}

QString modelRowPhase(InstallStatus::Kind kind)
{
    switch (kind) {
    case InstallStatus::Kind::NotInstalled: return QStringLiteral("notInstalled");
    case InstallStatus::Kind::Downloading: return QStringLiteral("downloading");
    case InstallStatus::Kind::Installed: return QStringLiteral("installed");
    case InstallStatus::Kind::InstallFailed: return QStringLiteral("failed");
    }
    // Covers a value outside the enumerators; without a default label above, a compiler can warn
    // about a kind that has no case.
    return QStringLiteral("notInstalled");
}

}  // namespace

ModelRowView describeModelRow(const ModelEntry& entry, const InstallStatus& status, bool isActive,
                              std::optional<qint64> measuredMb)
{
    ModelRowView v;
    v.metaChips << modelRowChip("insert_drive_file", formatModelSize(entry.sizeMb));
    // A measurement shuts out the estimate even when it shows nothing: a measured 0 gives no
    // memory chip, while an estimate is used, marked "~", when there is no measurement.
    if (measuredMb) {
        if (*measuredMb >= 1)
            v.metaChips << modelRowChip("memory", formatModelSize(*measuredMb) + QStringLiteral(" RAM"));
    } else if (entry.estimatedRuntimeMb() >= 1) {
        v.metaChips << modelRowChip(
            "memory", QStringLiteral("~") + formatModelSize(entry.estimatedRuntimeMb()) + QStringLiteral(" RAM"));
    }
    if (!entry.publisher.isEmpty())
        v.metaChips << modelRowChip("person", entry.publisher);
    if (entry.gated)
        v.metaChips << modelRowChip("lock_outline", QStringLiteral("Gated (HF)"));
    if (entry.modalities.contains(ModelModality::image))
        v.metaChips << modelRowChip("image", QStringLiteral("Image"));
    if (entry.modalities.contains(ModelModality::audio))
        v.metaChips << modelRowChip("volume_up", QStringLiteral("Audio"));
    if (entry.modalities.contains(ModelModality::functionCalling))
        v.metaChips << modelRowChip("tune", QStringLiteral("Tools"));

    v.phase = modelRowPhase(status.kind);
    v.hasLicense = safeWebAddress(entry.licenseUrl).has_value();
    v.useLabel = isActive ? QStringLiteral("In use") : QStringLiteral("Use");
    switch (status.kind) {
    case InstallStatus::Kind::NotInstalled: break;
    case InstallStatus::Kind::Downloading:
        // Zero or less counts as not yet known: 0 gives the starting text, 37 gives "Downloading…
        // 37%".
        v.progressIndeterminate = status.percent <= 0;
        v.progressText = v.progressIndeterminate ? QStringLiteral("Starting download…")
                                                 : QStringLiteral("Downloading… %1%").arg(status.percent);
        // Dividing by 100.0 keeps the fraction, so 37 becomes 0.37; the clamp holds the bar within
        // 0..1.
        v.progressValue = std::clamp(status.percent, 0, 100) / 100.0;
        break;
    case InstallStatus::Kind::Installed:
        v.useEnabled = !isActive;
        // The system's own engines cannot be removed; the whisper engine,
        // typed as one, is a download of ours.
        v.canDelete = !entry.isPlatformEngine() || entry.id == QLatin1String("whisper-cli");
        break;
    case InstallStatus::Kind::InstallFailed:
        v.failureText = status.message;
        // Without advice for this message, hintAction stays empty and the row has the failure text
        // alone.
        v.hint = classify403(status.message, entry);
        if (v.hint)
            v.hintAction = v.hint->kind == AccessHintKind::tokenPermission ? QStringLiteral("Open token settings")
                                                                           : QStringLiteral("Request access");
        break;
    }
    return v;
}

}  // namespace casoru
