/*
 * Pure functions that turn a job's stage and its texts into what the card draws; they hold no
 * state, and each checks the specific stages before the broader ones, so the order of the tests is
 * part of the result.
 */
#include "app/features/ai_host/presentation/host_job_card_view.h"

#include "app/features/ai_host/data/host_stages.h"

namespace casoru {

QString HostJobCardView::tone(const QString& stage)
{
    if (HostStages::isError(stage))
        return QStringLiteral("danger");
    if (stage == QLatin1String(HostStages::kDeclined) || stage == QLatin1String(HostStages::kManual))
        return QStringLiteral("warning");
    // Declined and manual must be settled above: they count as ends too, and would otherwise be
    // drawn as success.
    if (HostStages::isTerminal(stage))
        return QStringLiteral("success");
    return QStringLiteral("primary");
}

QString HostJobCardView::icon(const QString& stage)
{
    if (HostStages::isError(stage))
        return QStringLiteral("assets/icons/ui/error_outline.svg");
    if (stage == QLatin1String(HostStages::kDeclined) || stage == QLatin1String(HostStages::kManual))
        return QStringLiteral("assets/icons/ui/info_outline.svg");
    if (HostStages::isTerminal(stage))
        return QStringLiteral("assets/icons/ui/check_circle.svg");
    // From here on the job is under way; a stage without an icon of its own gets the settings one.
    if (stage == QLatin1String(HostStages::kPulling))
        return QStringLiteral("assets/icons/ui/download.svg");
    if (stage == QLatin1String(HostStages::kLogin))
        return QStringLiteral("assets/icons/ui/key.svg");
    return QStringLiteral("assets/icons/ui/settings.svg");
}

QString HostJobCardView::detail(const QString& label, const QString& bytesLabel, bool terminal)
{
    if (!label.isEmpty())
        return label;
    // An empty label with "1.0 MB of 2.0 MB" gives the byte counts, even for an ended job.
    if (!bytesLabel.isEmpty())
        return bytesLabel;
    return terminal ? QString() : QStringLiteral("Working…");
}

QString HostJobCardView::barLabel(const QString& stage, const QString& bytesLabel)
{
    if (!bytesLabel.isEmpty())
        return bytesLabel;
    return stage == QLatin1String(HostStages::kPulling) ? QStringLiteral("Downloading") : QStringLiteral("Installing");
}

}  // namespace casoru
