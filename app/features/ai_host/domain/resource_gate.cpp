/*
 * Compares a model's two needs with what the device reports and words the first refusal, disk
 * before memory, with sizeText writing both figures.
 */
#include "app/features/ai_host/domain/resource_gate.h"

#include <cmath>

namespace casoru {

// 4000 MB is no multiple of 1024 and gives "3.9 GB"; 2047 MB rounds up to "2.0 GB".
QString ResourceGate::sizeText(qint64 mb)
{
    if (mb < 1024)
        return QString::number(mb) + QStringLiteral(" MB");
    if (mb % 1024 == 0)
        return QString::number(mb / 1024) + QStringLiteral(" GB");
    return QString::number(double(mb) / 1024.0, 'f', 1) + QStringLiteral(" GB");
}

GateResult ResourceGate::check(const DeviceResources& resources, std::optional<qint64> diskMb,
                               std::optional<qint64> ramMb)
{
    if (diskMb && resources.diskFreeMb) {
        // The sentence names the download itself, not the margin.
        const qint64 needed = std::llround(double(*diskMb) * 1.15);
        // A download of 2000 MB needs 2300 free: 2299 is refused, 2300 passes.
        if (*resources.diskFreeMb < needed)
            return GateResult{false,
                              QStringLiteral("Needs ~") + sizeText(*diskMb) + QStringLiteral(" free disk; only ") +
                                  sizeText(*resources.diskFreeMb) + QStringLiteral(" left.")};
    }
    // A total of 0 or less is no reading of a computer, so it refuses nothing.
    if (ramMb && resources.ramTotalMb && *resources.ramTotalMb > 0 && *resources.ramTotalMb < *ramMb)
        return GateResult{false,
                          QStringLiteral("Needs ~") + sizeText(*ramMb) +
                              QStringLiteral(" RAM to run; this device has ") + sizeText(*resources.ramTotalMb) +
                              QStringLiteral(".")};
    // Reached too when the memory is exactly what is needed, or when a figure is missing.
    return GateResult{};
}

}  // namespace casoru
