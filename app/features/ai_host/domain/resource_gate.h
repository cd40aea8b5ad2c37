#pragma once
// Whether a model fits this computer: its download against the free disk
// (with a 15 % margin) first, then its memory need against the total memory
// (not the available memory, which changes from one moment to the next).
// A figure that is none, on either side, passes its test.
//
//   const GateResult g = ResourceGate::check(monitor.resources(), 2000, 8000);
//   if (!g.ok) show(*g.reason);   // "Needs ~2.0 GB free disk; only 2.1 GB left."

#include <QString>

#include <optional>

#include "app/features/ai_host/domain/device_resources.h"

namespace casoru {

struct GateResult {
    bool ok = true;
    std::optional<QString> reason;  // none when ok
    bool operator==(const GateResult&) const = default;
};

class ResourceGate {
public:
    static GateResult check(const DeviceResources& resources, std::optional<qint64> diskMb,
                            std::optional<qint64> ramMb);
    // "900 MB", "8 GB" for a whole multiple of 1024 MB, else "3.9 GB".
    static QString sizeText(qint64 mb);
};

}  // namespace casoru
