#include "app/features/devices/presentation/device_diagnostics_screen_state.h"

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/devices/data/diagnostics_api.h"
#include "app/observability/message_service.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// A value in its printed form: a text as itself, anything else as JSON.
QString printedOf(const Json& v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

QString member(const Json& o, const char* key, const QString& missing)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return missing;
    return printedOf(*it);
}

bool exactlyTrue(const Json& o, const char* key)
{
    const auto it = o.find(key);
    return it != o.end() && it->is_boolean() && it->get<bool>();
}

QVariantMap deviceRow(const Json& d)
{
    QString title = member(d, "deviceName", QString());
    if (title.isEmpty())
        title = member(d, "deviceType", QStringLiteral("Device"));
    const QString severity = member(d, "severity", QStringLiteral("ok"));
    QStringList issues;
    if (const auto it = d.find("issues"); it != d.end() && it->is_array()) {
        for (const Json& i : *it)
            issues << printedOf(i);
    }
    return QVariantMap{
        {QStringLiteral("title"), title},
        {QStringLiteral("subtitle"),
         (exactlyTrue(d, "online") ? QStringLiteral("Online \u00B7 ") : QStringLiteral("Offline \u00B7 ")) +
             member(d, "deviceType", QStringLiteral("Unknown"))},
        {QStringLiteral("severity"),
         severity == QLatin1String("error") || severity == QLatin1String("warning") ? severity : QStringLiteral("ok")},
        {QStringLiteral("issues"), issues},
        {QStringLiteral("recommendation"), member(d, "recommendation", QString())},
        {QStringLiteral("autoHeal"), exactlyTrue(d, "autoHealEnabled")},
    };
}

}  // namespace

DeviceDiagnosticsScreenState::DeviceDiagnosticsScreenState(QObject* parent) : QObject(parent) {}

DeviceDiagnosticsScreenState::~DeviceDiagnosticsScreenState() = default;

void DeviceDiagnosticsScreenState::componentComplete()
{
    load();
}

void DeviceDiagnosticsScreenState::setReport(QList<Json> report)
{
    report_ = std::move(report);
    emit changed();
}

QVariantList DeviceDiagnosticsScreenState::groups() const
{
    QVariantList out;
    for (const Json& g : report_) {
        QVariantList devices;
        if (const auto it = g.find("devices"); it != g.end() && it->is_array()) {
            for (const Json& d : *it) {
                if (d.is_object())
                    devices << deviceRow(d);
            }
        }
        const auto offline = g.find("offline");
        const bool warn = offline != g.end() && offline->is_number() && offline->get<double>() > 0;
        out << QVariantMap{
            {QStringLiteral("title"), member(g, "location", QStringLiteral("Unknown location"))},
            {QStringLiteral("countText"),
             member(g, "online", QStringLiteral("0")) + QLatin1Char('/') + member(g, "total", QStringLiteral("?")) +
                 QStringLiteral(" online")},
            {QStringLiteral("warn"), warn},
            {QStringLiteral("devices"), devices},
        };
    }
    return out;
}

void DeviceDiagnosticsScreenState::load()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("diagnostics.load"));
}

QCoro::Task<> DeviceDiagnosticsScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> DeviceDiagnosticsScreenState::doLoad(QPointer<DeviceDiagnosticsScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->errorMark_.clear();
    emit self->changed();
    try {
        QList<Json> report = co_await DiagnosticsApi::all();
        if (!self)
            co_return;
        self->report_ = std::move(report);
    } catch (...) {
        debugPrint(QStringLiteral("[DeviceDiagnostics] load failed: ") + describeException(std::current_exception()));
        if (!self)
            co_return;
        self->errorMark_ = QStringLiteral("error");
    }
    self->loading_ = false;
    emit self->changed();
}

DeviceDiagnosticsScreenState::Json* DeviceDiagnosticsScreenState::deviceAt(int group, int device)
{
    if (group < 0 || group >= report_.size())
        return nullptr;
    Json& g = report_[group];
    const auto it = g.find("devices");
    if (it == g.end() || !it->is_array())
        return nullptr;
    int index = 0;
    for (Json& d : *it) {
        if (!d.is_object())
            continue;
        if (index++ == device)
            return &d;
    }
    return nullptr;
}

void DeviceDiagnosticsScreenState::toggleAutoHeal(int group, int device, bool value)
{
    spawnGuarded(doToggle(QPointer(this), group, device, value), QStringLiteral("diagnostics.autoHeal"));
}

QCoro::Task<> DeviceDiagnosticsScreenState::toggleAutoHealNow(int group, int device, bool value)
{
    return doToggle(QPointer(this), group, device, value);
}

QCoro::Task<> DeviceDiagnosticsScreenState::doToggle(QPointer<DeviceDiagnosticsScreenState> self, int group, int device,
                                                     bool value)
{
    Json* d = self ? self->deviceAt(group, device) : nullptr;
    if (!d)
        co_return;
    const QString hwId = member(*d, "hwId", QString());
    (*d)["autoHealEnabled"] = value;
    emit self->changed();
    bool ok = false;
    try {
        ok = co_await DiagnosticsApi::setAutoHeal(hwId, value);
    } catch (...) {
        ok = false;
    }
    if (ok || !self)
        co_return;
    // The report may have been reloaded meanwhile: write back only into a
    // device that is still the one switched.
    if (Json* again = self->deviceAt(group, device); again && member(*again, "hwId", QString()) == hwId) {
        (*again)["autoHealEnabled"] = !value;
        emit self->changed();
    }
    MessageService::show(QStringLiteral("Could not update auto-heal"));
}

}  // namespace casoru
