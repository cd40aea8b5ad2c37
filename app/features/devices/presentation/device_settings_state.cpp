/*
 * Turns the device held by a host object into what the settings page shows, and carries out the
 * page's actions on it. Device facts are read from the host when asked for, so refresh() need only
 * resync the update window, rebuild the socket rows and emit changed(). An action goes from a slot
 * through spawnGuarded to a static coroutine holding a QPointer to this state, which is tested
 * after a wait because the page can close during a request. busy_ keeps rename, hub sign-out,
 * device deletion and socket edits from overlapping; switching and the update window have markers
 * of their own.
 */
#include "app/features/devices/presentation/device_settings_state.h"

#include <QMetaMethod>
#include <QVariantMap>

#include <exception>

#include "app/core/navigation/navigator.h"
#include "app/core/row_list_model.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/design_system/device_icons.h"
#include "app/features/auth/data/session_api.h"
#include "app/features/devices/data/device_services.h"
#include "app/features/devices/data/device_settings_api.h"
#include "app/features/devices/domain/pending_confirmations.h"
#include "app/features/devices/presentation/socket_edit_sheet_state.h"
#include "app/observability/message_service.h"
#include "app/services/device_control.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/signalr_service.h"

namespace casoru {
namespace {

// These names must match the keys that rebuildSockets() puts in each row. "socketId" is also
// passed to the model by name in the constructor, so renaming it means changing three places.
const QStringList kSocketRoles{QStringLiteral("socketId"), QStringLiteral("title"), QStringLiteral("on"),
                               QStringLiteral("busy"), QStringLiteral("iconAsset")};

QString quoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

DeviceSettingsState::DeviceSettingsState(QObject* parent)
    : QObject(parent),
      sheet_(new SocketEditSheetState(this)),
      sockets_(new RowListModel(kSocketRoles, "socketId", this))
{
    // The socket id is copied before the editor closes, because closing emits changed() and a
    // handler could open the editor for another socket before the save starts.
    connect(sheet_, &SocketEditSheetState::saved, this, [this](const QString& name, const QString& icon) {
        const QString socketId = sheetSocketId_;
        closeSocketEditor();
        spawnGuarded(saveSocketNow(socketId, name, icon), QStringLiteral("deviceSettings.saveSocket"));
    });
    // Nothing is deleted here. The page gets the id and the question text, and the request starts
    // only when it calls deleteSocketConfirmed() with that id.
    connect(sheet_, &SocketEditSheetState::deleteRequested, this, [this] {
        const QString socketId = sheetSocketId_;
        closeSocketEditor();
        emit socketDeleteAsked(socketId, deleteSocketQuestion(socketId));
    });
}

DeviceSettingsState::~DeviceSettingsState() = default;

void DeviceSettingsState::setHost(QObject* host)
{
    // The cast gives null both for a null object and for one that does not implement
    // DeviceSettingsHost. Either way the other overload then drops the current host and the page
    // shows no device.
    setHost(dynamic_cast<DeviceSettingsHost*>(host), host);
}

void DeviceSettingsState::setHost(DeviceSettingsHost* host, QObject* object)
{
    // This removes both connections made to the former host. If its destroyed handler stayed
    // connected, the end of the old host would clear host_ while it points to the new one.
    if (hostObject_)
        disconnect(hostObject_, nullptr, this, nullptr);
    host_ = host;
    // Kept null whenever host_ is null, so host() does not report an object that this state cannot
    // use.
    hostObject_ = host ? object : nullptr;
    if (hostObject_) {
        // DeviceSettingsHost is a plain interface without signals, so changed() is looked up by
        // name on the object's meta-object. A host without that signal is accepted, but then
        // someone has to call refresh() after a change. The lookup of the receiving end needs
        // refresh() to stay invokable or a slot.
        const QMetaObject* meta = hostObject_->metaObject();
        const int index = meta->indexOfSignal("changed()");
        if (index >= 0)
            connect(hostObject_, meta->method(index), this,
                    metaObject()->method(metaObject()->indexOfMethod("refresh()")));
        // hostObject_ clears itself, but host_ is a raw pointer and would dangle. It is cleared
        // before refresh(), which would otherwise call into a destroyed host.
        connect(hostObject_, &QObject::destroyed, this, [this] {
            host_ = nullptr;
            refresh();
        });
    }
    emit hostChanged();
    refresh();
}

DeviceSettingsFamily DeviceSettingsState::family() const
{
    // Worked out anew on each call from the route's word, so nothing has to be invalidated when
    // the host changes. Without a host the word passed is empty.
    return DeviceSettingsFamily::fromRouteWord(host_ ? host_->settingsRouteType() : QString());
}

bool DeviceSettingsState::hasDevice() const
{
    return host_ && host_->settingsDevice();
}

QString DeviceSettingsState::deviceTitle() const
{
    const ExtensionModel* d = host_ ? host_->settingsDevice() : nullptr;
    if (!d)
        return {};
    // A device without a name is shown by its id, so the hero and the sign-out question still
    // identify it.
    return d->deviceName.isEmpty() ? d->deviceId : d->deviceName;
}

bool DeviceSettingsState::alive() const
{
    const ExtensionModel* d = host_ ? host_->settingsDevice() : nullptr;
    return d && d->isAlive;
}

bool DeviceSettingsState::owner() const
{
    return host_ && host_->settingsOwner();
}

// Counts the sockets configured on the device. This is not the host's settingsSocketCount(), which
// is the plug's maximum and goes into the rename request.
int DeviceSettingsState::socketCount() const
{
    const ExtensionModel* d = host_ ? host_->settingsDevice() : nullptr;
    return d ? static_cast<int>(d->sockets.size()) : 0;
}

// A hub shows its framework version if known, a plug its socket counts, and other families their
// fixed text. A plug with three sockets of which two are on gives "3 sockets · 2 on"; one with a
// single socket that is off gives "1 socket · 0 on".
QString DeviceSettingsState::subtitle() const
{
    const DeviceSettingsFamily f = family();
    if (f.isHub) {
        const QString version = host_ ? host_->settingsFrameworkVersion() : QString();
        return version.isEmpty() ? QStringLiteral("Hub") : QStringLiteral("Hub \u00B7 v") + version;
    }
    if (!f.isExtension)
        return f.subtitle;
    const ExtensionModel* d = host_ ? host_->settingsDevice() : nullptr;
    const int n = d ? static_cast<int>(d->sockets.size()) : 0;
    int on = 0;
    if (d) {
        for (const SocketModel& s : d->sockets)
            on += s.status ? 1 : 0;
    }
    return QStringLiteral("%1 socket%2 \u00B7 %3 on").arg(n).arg(n == 1 ? "" : "s").arg(on);
}

// The order of the appends is the order of the card. An owned hub gives framework, signOut; an
// owned plug with a known version gives framework, rename, restart, delete; a user who is not the
// owner gets viewOnly in place of the actions, after framework if that is listed. The early return
// for no device is also what makes the later uses of host_ valid.
QStringList DeviceSettingsState::actionRows() const
{
    if (!hasDevice())
        return {};
    const DeviceSettingsFamily f = family();
    QStringList rows;
    // A hub keeps this row even without a version, where frameworkText() says "Unknown"; for other
    // devices an empty version hides the row.
    if (f.isHub || !host_->settingsFrameworkVersion().isEmpty())
        rows << QStringLiteral("framework");
    if (owner()) {
        if (f.isExtension)
            rows << QStringLiteral("rename");
        if (!f.isHub)
            rows << QStringLiteral("restart");
        if (f.isHub)
            rows << QStringLiteral("signOut");
        if (!f.isHub)
            rows << QStringLiteral("delete");
    } else {
        rows << QStringLiteral("viewOnly");
    }
    return rows;
}

QString DeviceSettingsState::frameworkText() const
{
    const QString version = host_ ? host_->settingsFrameworkVersion() : QString();
    return version.isEmpty() ? QStringLiteral("Unknown") : version;
}

QObject* DeviceSettingsState::socketsModel() const
{
    return sockets_;
}

QObject* DeviceSettingsState::sheetObject() const
{
    return sheet_;
}

// The result points into the host's device and is valid only while its socket list stays
// unchanged. Read what you need from it before a co_await, since a reload can replace the list.
const SocketModel* DeviceSettingsState::socketById(const QString& socketId) const
{
    const ExtensionModel* d = host_ ? host_->settingsDevice() : nullptr;
    if (!d)
        return nullptr;
    for (const SocketModel& s : d->sockets) {
        if (s.id == socketId)
            return &s;
    }
    return nullptr;
}

// Rebuilds every row from the host's record, and an absent device empties the model. A row is busy
// while its device and socket key is in the host's pending set, so code that starts or finishes a
// confirmation must call refresh() afterwards for the tile to follow.
void DeviceSettingsState::rebuildSockets()
{
    QList<QVariantMap> rows;
    ExtensionModel* d = host_ ? host_->settingsDevice() : nullptr;
    if (d) {
        for (const SocketModel& s : d->sockets) {
            rows.append(QVariantMap{
                {QStringLiteral("socketId"), s.id},
                {QStringLiteral("title"), s.name.isEmpty() ? QStringLiteral("Socket") : s.name},
                {QStringLiteral("on"), s.status},
                {QStringLiteral("busy"),
                 host_->settingsPending().contains(PendingConfirmations::keyOf(d->deviceId, s.id))},
                {QStringLiteral("iconAsset"), koIotIconAsset(s.icon.value_or(QString()))},
            });
        }
    }
    sockets_->setRows(std::move(rows));
}

void DeviceSettingsState::refresh()
{
    // The edited update window follows the device whenever what it stores changes.
    if (const ExtensionModel* d = host_ ? host_->settingsDevice() : nullptr) {
        // Refreshes also come from socket changes, so unsaved edits are overwritten only when the
        // stored pair itself differs from the last one seen. With 2 stored and 5 picked, a socket
        // switching leaves 5; if the stored hour becomes 4, the picked 5 gives way to 4.
        // storedAutoUpdate_ starts empty, so the first device always fills the fields.
        const std::pair<bool, int> stored{d->autoUpdateEnabled, d->autoUpdateHour};
        if (storedAutoUpdate_ != stored) {
            storedAutoUpdate_ = stored;
            autoUpdateEnabled_ = stored.first;
            autoUpdateHour_ = stored.second;
        }
    }
    rebuildSockets();
    emit changed();
}

void DeviceSettingsState::setBusy(bool busy)
{
    // Emits only on a real change, so repeated calls cause no extra repaint.
    if (busy == busy_)
        return;
    busy_ = busy;
    emit changed();
}

// Read from storage for each request instead of being cached here. A session without a user id
// gives an empty string, not an exception.
QCoro::Task<QString> DeviceSettingsState::userId()
{
    const SessionRecord session = co_await AuthStorage::read();
    const QString id = session.userId.value_or(QString());
    co_return id;
}

// --- texts ----------------------------------------------------------------------------

QString DeviceSettingsState::windowLabel(int hour)
{
    const auto two = [](int h) { return QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')); };
    // Hours are padded to two digits and the end wraps at midnight through the modulo: 9 gives
    // "09:00 – 10:00". The hour is expected in 0 to 23; it is not checked here.
    return two(hour) + QStringLiteral(":00 \u2013 ") + two((hour + 1) % 24) + QStringLiteral(":00");
}

QStringList DeviceSettingsState::hourLabels() const
{
    QStringList out;
    for (int h = 0; h < 24; ++h)
        out << windowLabel(h);
    return out;
}

QString DeviceSettingsState::restartQuestion() const
{
    const ExtensionModel* d = host_ ? host_->settingsDevice() : nullptr;
    return QStringLiteral("Send a restart request to ") + quoted(d ? d->deviceName : QString()) + u'?';
}

QString DeviceSettingsState::signOutQuestion() const
{
    return QStringLiteral("Sign \u201C") + deviceTitle() +
        QStringLiteral("\u201D out of your account? It will need to sign in again to reconnect.");
}

QString DeviceSettingsState::deleteQuestion() const
{
    const ExtensionModel* d = host_ ? host_->settingsDevice() : nullptr;
    return QStringLiteral("Remove ") + quoted(d ? d->deviceName : QString()) +
        QStringLiteral(" and all its sockets from your account?");
}

QString DeviceSettingsState::deleteSocketQuestion(const QString& socketId) const
{
    const SocketModel* s = socketById(socketId);
    // A socket that is unnamed, or no longer on the device, is called "this socket", so the
    // question still reads as a sentence.
    const QString name = s && !s->name.isEmpty() ? quoted(s->name) : QStringLiteral("this socket");
    return QStringLiteral("Delete ") + name + QStringLiteral("? The device will restart.");
}

// --- auto-update ------------------------------------------------------------------------

void DeviceSettingsState::setAutoUpdateEnabled(bool enabled)
{
    // Edits are refused while a save runs, so the user cannot change the fields after their values
    // were taken for the request.
    if (savingAutoUpdate_ || enabled == autoUpdateEnabled_)
        return;
    autoUpdateEnabled_ = enabled;
    emit changed();
}

void DeviceSettingsState::setAutoUpdateHour(int hour)
{
    // An hour outside 0 to 23 is ignored without a message, and the previous choice stays.
    if (savingAutoUpdate_ || hour < 0 || hour > 23 || hour == autoUpdateHour_)
        return;
    autoUpdateHour_ = hour;
    emit changed();
}

bool DeviceSettingsState::canSaveAutoUpdate() const
{
    const ExtensionModel* d = host_ ? host_->settingsDevice() : nullptr;
    if (!d || savingAutoUpdate_)
        return false;
    // Compared with the device's own values, so changing a field and then changing it back makes
    // the button unavailable again.
    return autoUpdateEnabled_ != d->autoUpdateEnabled || autoUpdateHour_ != d->autoUpdateHour;
}

void DeviceSettingsState::saveAutoUpdate()
{
    spawnGuarded(saveAutoUpdateNow(), QStringLiteral("deviceSettings.autoUpdate"));
}

QCoro::Task<> DeviceSettingsState::saveAutoUpdateNow()
{
    return doSaveAutoUpdate(QPointer(this));
}

QCoro::Task<> DeviceSettingsState::doSaveAutoUpdate(QPointer<DeviceSettingsState> self)
{
    // A hub has no update window to save. The saving flag is tested here and set before the first
    // co_await, so a second call while one runs ends at once.
    if (!self || !self->hasDevice() || self->isHub() || self->savingAutoUpdate_)
        co_return;
    const DeviceSettingsFamily f = self->family();
    // The id and both values are copied before waiting, so the request carries what was on screen
    // when the save began, even if the host reloads meanwhile.
    const QString deviceId = self->host_->settingsDevice()->deviceId;
    const bool enabled = self->autoUpdateEnabled_;
    const int hour = self->autoUpdateHour_;
    self->savingAutoUpdate_ = true;
    emit self->changed();
    bool ok = true;
    try {
        const QString user = co_await userId();
        // Temperature devices have a request of their own; for the other families the kind word
        // tells the API which kind is meant.
        if (f.isTemperature)
            co_await DeviceSettingsApi::updateTemperatureAutoUpdate(deviceId, enabled, hour, user);
        else
            co_await DeviceSettingsApi::updateAutoUpdate(f.kindWord, deviceId, enabled, hour, user);
        // Reloading before the flag is cleared lets the device's stored values catch up first, so
        // the save button is not offered again for values that were just saved.
        if (self && self->host_)
            co_await self->host_->settingsReload();
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    MessageService::show(ok ? QStringLiteral("Auto-update settings saved")
                            : QStringLiteral("Could not save auto-update settings"));
    self->savingAutoUpdate_ = false;
    emit self->changed();
}

// --- switching ----------------------------------------------------------------------------

void DeviceSettingsState::toggleSocket(const QString& socketId)
{
    spawnGuarded(toggleSocketNow(socketId), QStringLiteral("deviceSettings.toggle"));
}

QCoro::Task<> DeviceSettingsState::toggleSocketNow(QString socketId)
{
    return doToggle(QPointer(this), std::move(socketId));
}

QCoro::Task<> DeviceSettingsState::doToggle(QPointer<DeviceSettingsState> self, QString socketId)
{
    if (!self || !self->host_ || !self->host_->settingsDevice())
        co_return;
    // A copy, because the host may replace its device while the request runs. The socket pointer
    // below is used only up to the first co_await, to take the wanted state.
    const ExtensionModel device = *self->host_->settingsDevice();
    const SocketModel* socket = self->socketById(socketId);
    if (!socket)
        co_return;
    const QString key = PendingConfirmations::keyOf(device.deviceId, socketId);
    const bool desired = !socket->status;
    PendingConfirmations& pending = self->host_->settingsPending();
    // The pending entry belongs to the host and its callback can run after this state is gone,
    // hence the test of self. It is started before refresh(), so the tile turns busy at once,
    // though its status still shows the old value.
    pending.start(key, PendingConfirmations::kConfirmMs, [self] {
        if (!self)
            return;
        MessageService::show(QStringLiteral("No confirmation received from device"));
        self->refresh();
    });
    self->refresh();

    QPointer<SignalRService> hub = self->host_->settingsHub();
    DeviceControl::ToggleRequest request;
    request.cloudConnected = hub && hub->isConnected();
    // Captures the hub weakly and the ids by value, as DeviceControl may call it when the hub
    // client no longer exists. In that case it completes without sending.
    request.cloudSend = [hub, deviceId = device.deviceId, socketId, desired]() -> QCoro::Task<> {
        if (hub)
            co_await hub->changeSocketStatus(deviceId, socketId, desired);
    };
    request.desired = desired;
    request.deviceAlive = device.isAlive;
    request.deviceId = device.deviceId;
    request.localIp = device.localIP;
    request.hubLocalIp = device.hubLocalIp;
    request.socketId = socketId;

    std::optional<ToggleOutcome> outcome;
    try {
        outcome = co_await ServiceRegistry::current().get<DeviceControl>().toggleSocket(std::move(request));
    } catch (...) {
        // An exception leaves the outcome empty, which is handled below as the failed case.
        outcome.reset();
    }
    if (!self || !self->host_)
        co_return;
    // A switch sent through the cloud is not settled yet. Its pending entry stays for the host's
    // live socket handler to finish, or for the timeout callback above, and the status shown is
    // left as it was.
    if (outcome && outcome->route == ToggleRoute::cloud)
        co_return;
    // Failure and the other routes end the wait here. This has to come before refresh(), or the
    // rebuilt row would still be marked busy.
    self->host_->settingsPending().finish(key);
    if (!outcome) {
        MessageService::show(QStringLiteral("Failed to update socket"));
        self->refresh();
        co_return;
    }
    // The device is fetched again because the record may have been replaced during the wait. The
    // new status goes into the host's record, and only if it is still the same device and still
    // has that socket.
    if (ExtensionModel* shown = self->host_->settingsDevice()) {
        for (SocketModel& s : shown->sockets) {
            if (shown->deviceId == device.deviceId && s.id == socketId)
                s.status = desired;
        }
    }
    if (outcome->route == ToggleRoute::queued)
        MessageService::show(QStringLiteral("Saved \u2014 will sync when back online"));
    // The record was changed in place, so the host is told to repaint what it shows; refresh()
    // then updates this state's own rows.
    self->host_->settingsDeviceChanged();
    self->refresh();
}

// --- rename --------------------------------------------------------------------------------

void DeviceSettingsState::openRename()
{
    if (!hasDevice() || !isPlug() || !owner() || busy_)
        return;
    // The field starts with the stored name, not the title, so a nameless plug opens an empty
    // field and not one holding its id.
    renameText_ = host_->settingsDevice()->deviceName;
    renameError_.clear();
    renameOpen_ = true;
    emit changed();
}

void DeviceSettingsState::cancelRename()
{
    renameOpen_ = false;
    renameError_.clear();
    emit changed();
}

void DeviceSettingsState::setRenameText(const QString& text)
{
    if (text == renameText_)
        return;
    renameText_ = text;
    // Typing clears the error, so "Enter a device name" goes away at the first change and returns
    // only if an empty name is submitted.
    renameError_.clear();
    emit changed();
}

void DeviceSettingsState::saveRename()
{
    spawnGuarded(saveRenameNow(), QStringLiteral("deviceSettings.rename"));
}

QCoro::Task<> DeviceSettingsState::saveRenameNow()
{
    // The check runs when the method is called, before a coroutine starts. A name of spaces only
    // trims to nothing: the dialog stays open with an error, and the caller gets a task that
    // finishes without a request. A valid name closes the dialog before the request is sent, so a
    // later failure appears as a message.
    const QString name = renameText_.trimmed();
    if (name.isEmpty()) {
        renameError_ = QStringLiteral("Enter a device name");
        emit changed();
        return []() -> QCoro::Task<> { co_return; }();
    }
    renameOpen_ = false;
    emit changed();
    return doRename(QPointer(this), name);
}

QCoro::Task<> DeviceSettingsState::doRename(QPointer<DeviceSettingsState> self, QString name)
{
    if (!self || !self->hasDevice() || self->busy_)
        co_return;
    // Copied, because the id is needed after the wait for the user id, when the host may hold
    // another record.
    const ExtensionModel device = *self->host_->settingsDevice();
    // What the page knows of the plug goes back with the new name, so the
    // rename does not blank the record.
    // The record's own socket count: the number configured could lower the
    // plug's maximum.
    DeviceSettingsApi::Rename rename{name, device.localIP.value_or(QString()), self->host_->settingsSocketCount(),
                                     self->host_->settingsFrameworkVersion()};
    self->setBusy(true);
    bool ok = true;
    try {
        const QString user = co_await userId();
        co_await DeviceSettingsApi::renameExtension(user, device.deviceId, rename);
        if (self && self->host_)
            co_await self->host_->settingsReload();
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok)
        MessageService::show(QStringLiteral("Rename failed"));
    self->setBusy(false);
}

// --- restart, sign-out, delete ----------------------------------------------------------------

void DeviceSettingsState::restartConfirmed()
{
    spawnGuarded(restartNow(), QStringLiteral("deviceSettings.restart"));
}

QCoro::Task<> DeviceSettingsState::restartNow()
{
    return doRestart(QPointer(this));
}

QCoro::Task<> DeviceSettingsState::doRestart(QPointer<DeviceSettingsState> self)
{
    if (!self || !self->hasDevice() || self->isHub())
        co_return;
    const QString deviceId = self->host_->settingsDevice()->deviceId;
    bool ok = true;
    try {
        // A connected hub client is used as it is; otherwise the host connects first. The client
        // is then fetched again, since connecting takes time in which the host, the client or this
        // state may have gone.
        SignalRService* hub = self->host_->settingsHub();
        if (!hub || !hub->isConnected())
            co_await self->host_->settingsConnect();
        QPointer<SignalRService> connected = self && self->host_ ? self->host_->settingsHub() : nullptr;
        // Thrown only to reach the catch below, so a missing connection ends in the same "Restart
        // failed" message as a failed request.
        if (!connected || !connected->isConnected())
            throw std::runtime_error("The device hub is not connected");
        co_await connected->restartDeviceRequest(deviceId);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    MessageService::show(ok ? QStringLiteral("Restart requested") : QStringLiteral("Restart failed"));
}

void DeviceSettingsState::signOutConfirmed()
{
    spawnGuarded(signOutNow(), QStringLiteral("deviceSettings.signOut"));
}

QCoro::Task<> DeviceSettingsState::signOutNow()
{
    return doSignOut(QPointer(this));
}

QCoro::Task<> DeviceSettingsState::doSignOut(QPointer<DeviceSettingsState> self)
{
    // Sign-out is for hubs only, the reverse of restart and delete, which refuse them. This
    // matches the rows that actionRows() offers.
    if (!self || !self->hasDevice() || !self->isHub() || self->busy_)
        co_return;
    const QString deviceId = self->host_->settingsDevice()->deviceId;
    self->setBusy(true);
    std::optional<RevokeResult> result;
    try {
        result = co_await SessionApi::revokeDevice(deviceId);
    } catch (...) {
        result.reset();
    }
    if (!self)
        co_return;
    // An exception and an answer without a revocation both end in the failure message. After a
    // success, pushDelivered decides whether the hub is said to be disconnected already or
    // shortly.
    if (result && result->revoked)
        MessageService::show(result->pushDelivered
                                 ? QStringLiteral("Hub signed out \u2014 it was disconnected immediately.")
                                 : QStringLiteral("Hub signed out \u2014 it will disconnect shortly."));
    else
        MessageService::show(QStringLiteral("Could not sign the hub out."));
    self->setBusy(false);
}

void DeviceSettingsState::deleteConfirmed()
{
    spawnGuarded(deleteNow(), QStringLiteral("deviceSettings.delete"));
}

QCoro::Task<> DeviceSettingsState::deleteNow()
{
    return doDelete(QPointer(this));
}

QCoro::Task<> DeviceSettingsState::doDelete(QPointer<DeviceSettingsState> self)
{
    if (!self || !self->hasDevice() || self->isHub() || self->busy_)
        co_return;
    // The family supplies the path and the id's key, so one request serves the different kinds.
    // Both are taken before waiting, while the host is known to exist.
    const DeviceSettingsFamily f = self->family();
    const QString deviceId = self->host_->settingsDevice()->deviceId;
    self->setBusy(true);
    bool ok = true;
    try {
        const QString user = co_await userId();
        co_await DeviceSettingsApi::deleteDevice(f.deletePath, f.idKey, deviceId, user);
    } catch (...) {
        ok = false;
    }
    // Left meanwhile: the device is gone and nobody is told.
    if (!self)
        co_return;
    if (!ok) {
        MessageService::show(QStringLiteral("Delete failed"));
        self->setBusy(false);
        co_return;
    }
    MessageService::show(QStringLiteral("Device deleted"));
    self->setBusy(false);
    // Closes the page with true as its result, which tells whoever opened it that the device was
    // deleted. On failure the page stays open with busy_ cleared, so the user can try again.
    if (NavigatorState* nav = NavigatorState::root())
        nav->pop(QVariant(true));
}

// --- sockets --------------------------------------------------------------------------------------

void DeviceSettingsState::openSocketEditor(const QString& socketId)
{
    const SocketModel* s = socketById(socketId);
    if (!s || !owner() || busy_)
        return;
    // The sheet is filled and its socket id set before changed() is emitted, so the page does not
    // open it with the previous socket's values.
    sheet_->begin(s->name, s->icon.value_or(QString()));
    sheetSocketId_ = socketId;
    sheetOpen_ = true;
    emit changed();
}

void DeviceSettingsState::closeSocketEditor()
{
    if (!sheetOpen_)
        return;
    // sheetSocketId_ keeps its value after closing, so it names a socket being edited only while
    // sheetOpen_ is true.
    sheetOpen_ = false;
    emit changed();
}

void DeviceSettingsState::addSocket()
{
    NavigatorState* nav = NavigatorState::root();
    // showAddSocket() is true only with a device, which also makes the host_ access below valid.
    if (!nav || !showAddSocket())
        return;
    const QString deviceId = host_->settingsDevice()->deviceId;
    if (auto* route = nav->pushNamed(QStringLiteral("/dashboard/socket/add"), QVariantMap{{"extensionId", deviceId}})) {
        // The host reloads whenever the pushed page finishes, whatever its result, so a new socket
        // appears and a cancelled visit costs just one reload.
        connect(route, &Route::finished, this, [self = QPointer(this)] {
            if (self && self->host_)
                spawnGuarded(self->host_->settingsReload(), QStringLiteral("deviceSettings.reload"));
        });
    }
}

QCoro::Task<> DeviceSettingsState::saveSocketNow(QString socketId, QString name, QString icon)
{
    return doSaveSocket(QPointer(this), std::move(socketId), std::move(name), std::move(icon));
}

QCoro::Task<> DeviceSettingsState::doSaveSocket(QPointer<DeviceSettingsState> self, QString socketId, QString name,
                                                QString icon)
{
    if (!self || !self->hasDevice() || self->busy_)
        co_return;
    const SocketModel* socket = self->socketById(socketId);
    if (!socket)
        co_return;
    // The update request takes a status too, so the current one is sent back unchanged; editing
    // the name or icon is not meant to switch the socket.
    const bool status = socket->status;
    const QString deviceId = self->host_->settingsDevice()->deviceId;
    self->setBusy(true);
    bool ok = true;
    try {
        const QString user = co_await userId();
        co_await SocketsService::update(user, deviceId, socketId, icon, name, status);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    // The record is saved first and announced to the hub second, so the hub does not hear of a
    // change that was refused. A missing hub client skips the announcement, and the reload still
    // follows.
    if (ok) {
        SignalRService::Json announce;
        announce["deviceId"] = deviceId.toStdString();
        announce["socketId"] = socketId.toStdString();
        announce["socketName"] = name.toStdString();
        announce["icon"] = icon.toStdString();
        announce["status"] = status;
        try {
            if (SignalRService* hub = self->host_ ? self->host_->settingsHub() : nullptr)
                co_await hub->updateSocketRequest(std::move(announce));
        } catch (...) {
            // The device hears of it at its next sync; the record is saved.
        }
        if (self && self->host_)
            co_await self->host_->settingsReload();
    } else {
        MessageService::show(QStringLiteral("Save failed"));
    }
    // Tested again because the announcement and the reload are further waits in which the page can
    // close.
    if (self)
        self->setBusy(false);
}

void DeviceSettingsState::deleteSocketConfirmed(const QString& socketId)
{
    spawnGuarded(deleteSocketNow(socketId), QStringLiteral("deviceSettings.deleteSocket"));
}

QCoro::Task<> DeviceSettingsState::deleteSocketNow(QString socketId)
{
    return doDeleteSocket(QPointer(this), std::move(socketId));
}

QCoro::Task<> DeviceSettingsState::doDeleteSocket(QPointer<DeviceSettingsState> self, QString socketId)
{
    if (!self || !self->hasDevice() || self->busy_)
        co_return;
    const QString deviceId = self->host_->settingsDevice()->deviceId;
    self->setBusy(true);
    bool ok = true;
    try {
        const QString user = co_await userId();
        co_await SocketsService::remove(user, deviceId, socketId);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    // The restart is requested only once the socket is removed, which is the restart
    // deleteSocketQuestion() warns of. Without a hub client the request is skipped, and the reload
    // still takes the socket off the page.
    if (ok) {
        try {
            if (SignalRService* hub = self->host_ ? self->host_->settingsHub() : nullptr)
                co_await hub->restartDeviceRequest(deviceId);
        } catch (...) {
            // Best effort: the socket is gone from the record either way.
        }
        if (self && self->host_)
            co_await self->host_->settingsReload();
    } else {
        MessageService::show(QStringLiteral("Delete failed"));
    }
    if (self)
        self->setBusy(false);
}

}  // namespace casoru
