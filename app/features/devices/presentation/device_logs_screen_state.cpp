/*
 * Shows device logs for a chosen device and time range. Opening reads the route arguments, fetches
 * the devices for the chooser, settles the selection and then loads the logs; a new device, an
 * applied range or reload() starts the log load again. Log loads run one at a time in runLoads(),
 * which repeats if another was asked for meanwhile. Coroutines hold the object through a QPointer
 * and test it after each await before using it.
 */
#include "app/features/devices/presentation/device_logs_screen_state.h"

#include <QQmlEngine>

#include <exception>
#include <optional>

#include "app/core/navigation/route_entry.h"
#include "app/core/spawn.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/json_read.h"
#include "app/widgets/logs/log_dates.h"
#include "app/widgets/logs/log_rows_model.h"
#include "app/widgets/logs/log_time_range.h"

namespace casoru {
namespace {

// Stands for no particular device, both as the id of the chooser's first entry and in selectedId_;
// runLoads() sends no id parameter for it.
const QString kAll = QStringLiteral("all");

}  // namespace

// Delegates with the default row roles; the other constructor takes a different set.
DeviceLogsScreenState::DeviceLogsScreenState(const LogRangeSettings& settings, QObject* parent)
    : DeviceLogsScreenState(
          settings,
          {QStringLiteral("pill"), QStringLiteral("tone"), QStringLiteral("title"), QStringLiteral("subtitle")}, parent)
{}

DeviceLogsScreenState::DeviceLogsScreenState(const LogRangeSettings& settings, const QStringList& roles,
                                             QObject* parent)
    : QObject(parent), range_(new LogTimeRange(settings, this)), rows_(new LogRowsModel(roles, this))
{
    // Capturing this is tied to ownership: the model is a child of this object, so it is destroyed
    // along with it.
    rows_->setFormatter([this](const Json& entry) { return rowOf(entry); });
    connect(range_, &LogTimeRange::applied, this, &DeviceLogsScreenState::reload);
}

DeviceLogsScreenState::~DeviceLogsScreenState() = default;

QObject* DeviceLogsScreenState::rangeObject() const
{
    // States outright that C++ owns the object, so the QML engine's garbage collector never
    // deletes it while range_ still points there.
    QQmlEngine::setObjectOwnership(range_, QQmlEngine::CppOwnership);
    return range_;
}

QObject* DeviceLogsScreenState::rowsObject() const
{
    QQmlEngine::setObjectOwnership(rows_, QQmlEngine::CppOwnership);
    return rows_;
}

QVariantList DeviceLogsScreenState::devices() const
{
    QVariantList out;
    for (const Device& d : devices_)
        out.append(QVariantMap{{QStringLiteral("id"), d.id}, {QStringLiteral("name"), d.name}});
    return out;
}

QVariantMap DeviceLogsScreenState::selectedDevice() const
{
    for (const Device& d : devices_) {
        if (d.id == selectedId_)
            return {{QStringLiteral("id"), d.id}, {QStringLiteral("name"), d.name}};
    }
    // Empty while the selected id is not in the list, for example when a route named a device and
    // the list has yet to arrive.
    return {};
}

void DeviceLogsScreenState::setOnlyFilter(bool on)
{
    if (on == onlyFilter_)
        return;
    onlyFilter_ = on;
    applyFilter();
    emit changed();
}

QString DeviceLogsScreenState::emptyText() const
{
    return onlyFilter_ ? onlyEmptyText() : noLogsText();
}

QString DeviceLogsScreenState::noLogsText() const
{
    return QStringLiteral("No logs");
}

QString DeviceLogsScreenState::workName() const
{
    return QStringLiteral("deviceLogs");
}

DeviceLogsScreenState::Device DeviceLogsScreenState::chooserEntryOf(const Json& record) const
{
    return deviceOf(record, nameKey());
}

void DeviceLogsScreenState::arrange(QList<Json>& entries) const
{
    LogDates::sortNewestFirst(entries);
}

// Must run after onlyFilter_ is changed. It works on the entries already loaded, so switching the
// filter makes no request.
void DeviceLogsScreenState::applyFilter()
{
    if (onlyFilter_)
        rows_->setFilter([this](const Json& entry) { return passesOnly(entry); });
    else
        rows_->setFilter({});
}

// doOpen() calls this straight after readKind(), so that rows and texts depending on the kind are
// brought up to date before the first await.
void DeviceLogsScreenState::kindChanged()
{
    rows_->refresh();
    emit changed();
}

DeviceLogsScreenState::Device DeviceLogsScreenState::deviceOf(const Json& record, const QString& nameKey)
{
    Device d;
    d.id = model_json::firstText(record, {"id", "Id"}).value_or(QString());
    // The list below receives a bare pointer into this string, so the string has to outlive the
    // call.
    const std::string key = nameKey.toStdString();
    d.name = model_json::firstText(record, {key.c_str(), "deviceName", "DeviceName"}).value_or(QString());
    // Gives the chooser something to show: a record with only the id 7 is also named 7.
    if (d.name.isEmpty())
        d.name = d.id;
    const Json* active = jsonread::firstPresent(record, {"isActive"});
    if (!active)
        active = jsonread::firstPresent(record, {"IsActive"});
    // A missing flag means active. A flag that is present counts only as the boolean true, so the
    // text "true" or the number 1 makes the device inactive.
    d.active = !active || (active->is_boolean() && active->get<bool>());
    return d;
}

// Picks the log list out of the answer, keeping only elements that are objects. The first key
// found decides, even when its value is no array: with "value" null and "logs" filled the result
// is empty, as it is for an answer that is not an object.
QList<DeviceLogsScreenState::Json> DeviceLogsScreenState::entriesOf(const Json& data)
{
    QList<Json> out;
    if (!data.is_object())
        return out;
    for (const char* key : {"value", "data", "logs", "Logs"}) {
        const auto it = data.find(key);
        if (it == data.end())
            continue;
        if (it->is_array()) {
            for (const Json& e : *it) {
                if (e.is_object())
                    out.append(e);
            }
        }
        break;
    }
    return out;
}

void DeviceLogsScreenState::open(const QVariant& arguments)
{
    if (opened_)
        return;
    spawnGuarded(doOpen(QPointer(this), arguments), workName() + QStringLiteral(".open"));
}

QCoro::Task<> DeviceLogsScreenState::openNow(QVariant arguments)
{
    return doOpen(QPointer(this), std::move(arguments));
}

// The id is taken as given, without a look in devices_. If a log load is running, its next pass
// picks up the new choice.
void DeviceLogsScreenState::selectDevice(const QString& id)
{
    selectedId_ = id;
    emit changed();
    reload();
}

// Spawns nothing while a load runs; setting the flag is enough, and three calls during one pass
// lead to one more pass.
void DeviceLogsScreenState::reload()
{
    if (loadingLogs_) {
        reloadPending_ = true;
        return;
    }
    spawnGuarded(runLoads(QPointer(this)), workName() + QStringLiteral(".reload"));
}

QCoro::Task<> DeviceLogsScreenState::reloadNow()
{
    return runLoads(QPointer(this));
}

QCoro::Task<> DeviceLogsScreenState::doOpen(QPointer<DeviceLogsScreenState> self, QVariant arguments)
{
    if (!self || self->opened_)
        co_return;
    // Set before the first await, so a second open arriving during the requests is turned away.
    self->opened_ = true;
    const QVariantMap args = plainRouteArgument(arguments).toMap();
    self->readKind(args);
    const QString preselect = args.value(QStringLiteral("deviceId")).toString();
    // Set ahead of the device list so the choice is ready when the list comes; it is checked
    // against the list further down.
    if (!preselect.isEmpty())
        self->selectedId_ = preselect;
    self->loadingDevices_ = true;
    self->kindChanged();

    std::optional<QList<Json>> records;
    std::exception_ptr failure;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        if (!self)
            co_return;
        auto task = self->fetchDevices(session.userId.value_or(QString()));
        records = co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (records) {
        // "All" comes first and is there even when no record qualifies, so the fallback below
        // always has an entry to point to.
        QList<Device> devices{Device{kAll, QStringLiteral("All"), true}};
        for (const Json& r : *records) {
            Device d = self->chooserEntryOf(r);
            if (!d.id.isEmpty() && d.active)
                devices.append(std::move(d));
        }
        self->devices_ = std::move(devices);
        bool found = false;
        for (const Device& d : self->devices_)
            found = found || d.id == self->selectedId_;
        // A preselected device that is inactive or not in the answer is dropped here, and the logs
        // of all devices are loaded instead.
        if (!found)
            self->selectedId_ = kAll;
        emit self->changed();
        co_await runLoads(self);
        if (!self)
            co_return;
    }
    // Reached on failure too, so the loading mark goes off. In that case no logs were requested
    // and devices_ is unchanged.
    self->loadingDevices_ = false;
    emit self->changed();
    if (failure)
        reportUncaught(failure, self->workName() + QStringLiteral(".devices"));
}

QCoro::Task<> DeviceLogsScreenState::runLoads(QPointer<DeviceLogsScreenState> self)
{
    if (!self)
        co_return;
    if (self->loadingLogs_) {
        self->reloadPending_ = true;
        co_return;
    }
    self->loadingLogs_ = true;
    emit self->changed();
    do {
        // Cleared before the options are built. Range and device are read afresh in each pass, so
        // the last pass uses the latest choice.
        self->reloadPending_ = false;
        ApiRequestOptions o;
        o.query = self->range_->query();
        if (self->selectedId_ != kAll)
            o.query.emplace_back(self->idParam(), self->selectedId_);
        const QString path = QLatin1Char('/') + self->restName() + QStringLiteral("/logs");
        std::optional<ApiResponse> answer;
        std::exception_ptr failure;
        try {
            auto task = ApiClient::request(path, o);
            answer = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        // A failed request skips this block, and the rows from the previous load stay on screen.
        if (answer) {
            QList<Json> entries = entriesOf(answer->dataOrEmpty());
            self->arrange(entries);
            self->rows_->setEntries(std::move(entries));
        }
        if (failure)
            reportUncaught(failure, self->workName() + QStringLiteral(".logs"));
    } while (self->reloadPending_);
    self->loadingLogs_ = false;
    emit self->changed();
}

}  // namespace casoru
