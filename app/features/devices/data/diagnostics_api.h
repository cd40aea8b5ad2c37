#pragma once
// The backend's health report of the user's devices and the per-device
// auto-heal switch.

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

class DiagnosticsApi {
public:
    using Json = nlohmann::ordered_json;

    // GET "/diagnostics/all": the location groups. REST failures are raised.
    static QCoro::Task<QList<Json>> all();
    // The groups of an answer's data: its "value" list (a bare list arrives
    // there too), objects only. No data at all is an empty report; a "value"
    // that is present but no list fails with JsonTypeError, since an "all
    // clear" would hide a report the client cannot read.
    static QList<Json> readReport(const std::optional<Json>& data);
    // POST "/diagnostics/setAutoHeal" with {"hwId", "enabled"}: the answer's
    // success flag.
    static QCoro::Task<bool> setAutoHeal(QString hwId, bool enabled);
};

}  // namespace casoru
