/*
 * Turns the user's device groups into rows for two list models, one for the group cards and one
 * for the sheet that picks a group's members. An action enters through a plain method that spawns
 * a static coroutine, and the Now forms return that same coroutine for awaiting. Rename, delete
 * and a saved selection mark the group busy, call DeviceGroupService, reload on success and then
 * clear the mark. The coroutines hold the object through a QPointer, because it may be destroyed
 * while they wait. After a change to the plain fields, rebuild() or rebuildOptions() must run
 * before the view sees it.
 */
#include "app/features/devices/presentation/device_groups_manager_state.h"

#include <QHash>
#include <QQmlEngine>

#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/shared/services/api_response.h"

namespace casoru {
namespace {

// These names must match the keys of the maps that rebuild() fills; a role added here needs a
// value there too.
const QStringList kGroupRoles{QStringLiteral("groupId"), QStringLiteral("name"), QStringLiteral("countText"),
                              QStringLiteral("busy"), QStringLiteral("canControl")};
// The same pairing holds between these names and rebuildOptions().
const QStringList kOptionRoles{QStringLiteral("optionId"), QStringLiteral("label"), QStringLiteral("kind"),
                               QStringLiteral("checked")};

// The kind of a device as its owner says it, not the service's word for it.
QString groupOptionKindText(const QString& kind)
{
    // Built once, on the first call, and shared by later ones.
    static const QHash<QString, QString> words{
        {QStringLiteral("Extension"), QStringLiteral("Smart plug")},
        {QStringLiteral("Temperature"), QStringLiteral("Temperature sensor")},
        {QStringLiteral("Hub"), QStringLiteral("Hub")},
        {QStringLiteral("FlameDetector"), QStringLiteral("Flame detector")},
        {QStringLiteral("GasDetector"), QStringLiteral("Gas detector")},
        {QStringLiteral("SmokeDetector"), QStringLiteral("Smoke detector")},
        {QStringLiteral("Curtain"), QStringLiteral("Curtain")},
        {QStringLiteral("GarageDoor"), QStringLiteral("Garage door")},
        {QStringLiteral("Window"), QStringLiteral("Window")},
        {QStringLiteral("DoorRail"), QStringLiteral("Door rail")},
        {QStringLiteral("Blind"), QStringLiteral("Blind")},
    };
    // A kind without an entry is shown as it came: "Extension" becomes "Smart plug", while an
    // unlisted "Lamp" stays "Lamp".
    return words.value(kind, kind);
}

}  // namespace

// Both models are children of this object and are never replaced, which is what lets the header
// declare their properties CONSTANT; updates go through setRows() on the same model.
DeviceGroupsManagerState::DeviceGroupsManagerState(QObject* parent)
    : QObject(parent),
      groupsModel_(new RowListModel(kGroupRoles, QStringLiteral("groupId"), this)),
      optionsModel_(new RowListModel(kOptionRoles, QStringLiteral("optionId"), this))
{}

DeviceGroupsManagerState::~DeviceGroupsManagerState() = default;

QObject* DeviceGroupsManagerState::groupsModel() const
{
    // The conversion to QObject* needs the full RowListModel type, which the header only
    // forward-declares, so this body cannot move there.
    return groupsModel_;
}

QObject* DeviceGroupsManagerState::assignOptionsModel() const
{
    return optionsModel_;
}

void DeviceGroupsManagerState::componentComplete()
{
    // QML has assigned its properties by now. In the constructor autoLoad_ would still hold its
    // default, false, and a value set in QML would be missed.
    if (autoLoad_)
        load();
}

QString DeviceGroupsManagerState::countText(int members)
{
    // Zero and below share the invitation to assign, so 0 gives that text, 1 gives "1 device" and
    // 3 gives "3 devices".
    if (members <= 0)
        return QStringLiteral("No devices \u00B7 click to assign");
    if (members == 1)
        return QStringLiteral("1 device");
    return QStringLiteral("%1 devices").arg(members);
}

QString DeviceGroupsManagerState::assignTitle() const
{
    // Uses the copy taken when the sheet was opened, so a reload of groups_ does not change the
    // title under the user.
    return QStringLiteral("Devices in \"%1\"").arg(assignGroup_.name);
}

QString DeviceGroupsManagerState::selectedText() const
{
    // Counts the whole selection, including members that are not among the offered rows: with
    // three members of which two are offered, the sheet shows two ticks and "3 selected".
    return QStringLiteral("%1 selected").arg(selection_.size());
}

// The pointer leads into groups_ and is valid only until that list is replaced. A coroutine must
// finish with it, or copy the group, before its next co_await, since a load may swap the list
// meanwhile. Returns null for an unknown id.
const DeviceGroup* DeviceGroupsManagerState::find(const QString& groupId) const
{
    for (const DeviceGroup& g : groups_) {
        if (g.id == groupId)
            return &g;
    }
    return nullptr;
}

QStringList DeviceGroupsManagerState::optionsFor(const QString& groupId) const
{
    // An unknown id still yields the three rows that do not depend on control: assign, edit and
    // delete.
    const DeviceGroup* g = find(groupId);
    QStringList rows{QStringLiteral("Assign devices")};
    if (g && g->canControl)
        rows << QStringLiteral("Turn all on") << QStringLiteral("Turn all off");
    rows << QStringLiteral("Edit name") << QStringLiteral("Delete");
    return rows;
}

QString DeviceGroupsManagerState::groupName(const QString& groupId) const
{
    const DeviceGroup* g = find(groupId);
    // An unknown id gives an empty name, which leaves empty quotes in deleteQuestion().
    return g ? g->name : QString();
}

QString DeviceGroupsManagerState::deleteQuestion(const QString& groupId) const
{
    return QStringLiteral("Delete \"%1\"? This cannot be undone.").arg(groupName(groupId));
}

// Makes all card rows anew from groups_ and busyGroupId_, then emits changed(), which also carries
// loading and busyGroupId to the view. Call it after either field changes.
void DeviceGroupsManagerState::rebuild()
{
    QList<QVariantMap> rows;
    for (const DeviceGroup& g : groups_) {
        // Without the isEmpty() test, a group with an empty id would look busy whenever no group
        // is.
        rows.append(QVariantMap{{QStringLiteral("groupId"), g.id},
                                {QStringLiteral("name"), g.name},
                                {QStringLiteral("countText"), countText(static_cast<int>(g.deviceIds.size()))},
                                {QStringLiteral("busy"), !busyGroupId_.isEmpty() && busyGroupId_ == g.id},
                                {QStringLiteral("canControl"), g.canControl}});
    }
    groupsModel_->setRows(rows);
    emit changed();
}

// Derives the ticks from selection_ rather than storing them in the options, so selection_ remains
// the one record of what is chosen. An empty offered_ empties the sheet's model.
void DeviceGroupsManagerState::rebuildOptions()
{
    QList<QVariantMap> rows;
    for (const GroupDeviceOption& o : offered_) {
        rows.append(QVariantMap{{QStringLiteral("optionId"), o.id},
                                {QStringLiteral("label"), o.label},
                                {QStringLiteral("kind"), groupOptionKindText(o.kind)},
                                {QStringLiteral("checked"), selection_.contains(o.id)}});
    }
    optionsModel_->setRows(rows);
    emit assignChanged();
}

// Overwrites an earlier mark without waiting for its operation. If A is busy and B starts, only B
// shows as busy, and the end of A leaves B's mark alone through the test in clearBusy().
void DeviceGroupsManagerState::setBusy(const QString& groupId)
{
    busyGroupId_ = groupId;
    rebuild();
}

void DeviceGroupsManagerState::clearBusy(const QString& groupId)
{
    // Operations on other groups may have moved the mark meanwhile.
    if (busyGroupId_ != groupId)
        return;
    busyGroupId_.clear();
    rebuild();
}

// Takes the guarded pointer instead of being a member call, so coroutines can call it after an
// await without checking first; once the object is gone the text is dropped.
void DeviceGroupsManagerState::notify(const QPointer<DeviceGroupsManagerState>& self, const QString& text)
{
    if (self)
        MessageService::show(text);
}

QString DeviceGroupsManagerState::failureText(const std::exception_ptr& e)
{
    try {
        // An exception_ptr can only be examined by throwing it again. Exceptions other than
        // ApiException are swallowed by the empty handler, and describeException() then gets the
        // same pointer.
        std::rethrow_exception(e);
    } catch (const ApiException& api) {
        return api.toString();
    } catch (...) {
    }
    return describeException(e);
}

// --- loading -----------------------------------------------------------------

void DeviceGroupsManagerState::load()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("deviceGroups.load"));
}

QCoro::Task<> DeviceGroupsManagerState::loadNow()
{
    return doLoad(QPointer(this));
}

// Runs loads one after another. A call made during a load only sets reloadPending_ and returns at
// once, so a caller awaiting it does not wait for the fresh list; the running loop makes the extra
// pass. Several requests during one pass collapse into a single further pass.
QCoro::Task<> DeviceGroupsManagerState::doLoad(QPointer<DeviceGroupsManagerState> self)
{
    if (!self)
        co_return;
    if (self->loadRunning_) {
        self->reloadPending_ = true;
        co_return;
    }
    self->loadRunning_ = true;
    do {
        // Cleared before the request starts, so that a reload asked for during the await is still
        // seen by the loop condition.
        self->reloadPending_ = false;
        self->loading_ = true;
        emit self->changed();
        std::exception_ptr failure;
        QList<DeviceGroup> loaded;
        try {
            loaded = co_await DeviceGroupService::ensureDefaults();
        } catch (...) {
            // The exception is kept for later because the object must be tested before its fields
            // are touched again.
            failure = std::current_exception();
        }
        // The flags die with the object, so there is nothing to reset on this path.
        if (!self)
            co_return;
        // On failure groups_ is left as it was, and the rebuild below shows the earlier cards
        // again with loading off.
        if (failure)
            notify(self, QStringLiteral("Failed to load groups: ") + failureText(failure));
        else
            self->groups_ = std::move(loaded);
        self->loading_ = false;
        self->rebuild();
    } while (self->reloadPending_);
    // No await lies between the last test of reloadPending_ and this line, so a request from the
    // same thread cannot fall between them unnoticed.
    self->loadRunning_ = false;
}

// --- create, rename, delete, control -----------------------------------------

void DeviceGroupsManagerState::createGroup(const QString& name)
{
    spawnGuarded(doCreate(QPointer(this), name), QStringLiteral("deviceGroups.create"));
}

QCoro::Task<> DeviceGroupsManagerState::createNow(QString name)
{
    return doCreate(QPointer(this), std::move(name));
}

// Sets no busy mark, since the new group has no card yet. Parameters are taken by value so that
// they live in the coroutine's frame across the awaits.
QCoro::Task<> DeviceGroupsManagerState::doCreate(QPointer<DeviceGroupsManagerState> self, QString name)
{
    // "  Kitchen " is created as "Kitchen", and a name of spaces alone ends here without a request
    // or a notice.
    const QString trimmed = name.trimmed();
    if (!self || trimmed.isEmpty())
        co_return;
    std::exception_ptr failure;
    try {
        co_await DeviceGroupService::create(trimmed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        notify(self, QStringLiteral("Failed to create group: ") + failureText(failure));
        co_return;
    }
    co_await doLoad(self);
}

void DeviceGroupsManagerState::renameGroup(const QString& groupId, const QString& text)
{
    spawnGuarded(doRename(QPointer(this), groupId, text), QStringLiteral("deviceGroups.rename"));
}

QCoro::Task<> DeviceGroupsManagerState::renameNow(QString groupId, QString text)
{
    return doRename(QPointer(this), std::move(groupId), std::move(text));
}

QCoro::Task<> DeviceGroupsManagerState::doRename(QPointer<DeviceGroupsManagerState> self, QString groupId, QString text)
{
    if (!self)
        co_return;
    const QString name = text.trimmed();
    const DeviceGroup* g = self->find(groupId);
    // An unchanged name costs no request: "Hall " for a group named "Hall" stops here. g is not
    // used after this test, because the awaits below may replace groups_.
    if (!g || name.isEmpty() || name == g->name)
        co_return;
    self->setBusy(groupId);
    std::exception_ptr failure;
    try {
        // Passes a name and no device list; doSaveAssign() calls the same method the other way
        // round.
        co_await DeviceGroupService::update(groupId, name, std::nullopt);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        notify(self, QStringLiteral("Failed to update group: ") + failureText(failure));
    else
        co_await doLoad(self);
    // The object may have gone during either await, so it is tested again. The mark is cleared
    // after failure as well, or the card would keep its spinner.
    if (self)
        self->clearBusy(groupId);
}

void DeviceGroupsManagerState::deleteGroup(const QString& groupId)
{
    spawnGuarded(doDelete(QPointer(this), groupId), QStringLiteral("deviceGroups.delete"));
}

QCoro::Task<> DeviceGroupsManagerState::deleteNow(QString groupId)
{
    return doDelete(QPointer(this), std::move(groupId));
}

QCoro::Task<> DeviceGroupsManagerState::doDelete(QPointer<DeviceGroupsManagerState> self, QString groupId)
{
    // An id that is no longer listed, as on a second delete after the reload, sends nothing.
    if (!self || !self->find(groupId))
        co_return;
    self->setBusy(groupId);
    std::exception_ptr failure;
    try {
        co_await DeviceGroupService::remove(groupId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        notify(self, QStringLiteral("Failed to delete group: ") + failureText(failure));
    else
        co_await doLoad(self);
    if (self)
        self->clearBusy(groupId);
}

void DeviceGroupsManagerState::controlAll(const QString& groupId, const QString& action)
{
    spawnGuarded(doControl(QPointer(this), groupId, action), QStringLiteral("deviceGroups.control"));
}

QCoro::Task<> DeviceGroupsManagerState::controlNow(QString groupId, QString action)
{
    return doControl(QPointer(this), std::move(groupId), std::move(action));
}

QCoro::Task<> DeviceGroupsManagerState::doControl(QPointer<DeviceGroupsManagerState> self, QString groupId,
                                                  QString action)
{
    if (!self)
        co_return;
    const DeviceGroup* g = self->find(groupId);
    // optionsFor() merely hides the switch rows, so the permission is tested again here. Other
    // words than "on" and "off" are dropped without a notice.
    if (!g || !g->canControl || (action != QLatin1String("on") && action != QLatin1String("off")))
        co_return;
    self->setBusy(groupId);
    std::exception_ptr failure;
    try {
        co_await DeviceGroupService::control(groupId, action);
    } catch (...) {
        failure = std::current_exception();
    }
    // Neither outcome reloads the list; the user gets a notice, and the cards change only in their
    // busy mark.
    if (failure)
        notify(self, QStringLiteral("Failed to send command: ") + failureText(failure));
    else
        notify(self, QStringLiteral("Group command sent: ") + action);
    if (self)
        self->clearBusy(groupId);
}

// --- membership --------------------------------------------------------------

void DeviceGroupsManagerState::assignDevices(const QString& groupId)
{
    spawnGuarded(doAssign(QPointer(this), groupId), QStringLiteral("deviceGroups.assign"));
}

QCoro::Task<> DeviceGroupsManagerState::assignNow(QString groupId)
{
    return doAssign(QPointer(this), std::move(groupId));
}

QCoro::Task<> DeviceGroupsManagerState::doAssign(QPointer<DeviceGroupsManagerState> self, QString groupId)
{
    // A second tap while this group is busy is ignored, which keeps two requests from opening the
    // sheet one after the other.
    if (!self || self->busyGroupId_ == groupId)
        co_return;
    const DeviceGroup* found = self->find(groupId);
    if (!found)
        co_return;
    // A copy, because a load may replace groups_ during the await and leave the found pointer
    // dangling.
    const DeviceGroup group = *found;
    self->setBusy(groupId);
    std::exception_ptr failure;
    QList<GroupDeviceOption> offered;
    try {
        offered = co_await DeviceGroupService::availableDevices();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Done before the outcome is looked at, so the failed and empty paths below also end the
    // spinner.
    self->clearBusy(groupId);
    if (failure) {
        notify(self, QStringLiteral("Failed to load devices: ") + failureText(failure));
        co_return;
    }
    if (offered.isEmpty()) {
        notify(self, QStringLiteral("No devices to assign yet. Add a device first."));
        co_return;
    }
    // The sheet's fields are set together and assignOpen_ last, before the one rebuildOptions()
    // that announces them, so the view never sees an open sheet with the previous group's data.
    self->assignGroup_ = group;
    self->offered_ = std::move(offered);
    // Members that are no longer offered stay selected and go back on Save.
    self->selection_.clear();
    for (const QString& id : group.deviceIds) {
        // Drops repeated ids, so members a, b, a count as two selected.
        if (!self->selection_.contains(id))
            self->selection_ << id;
    }
    self->assignOpen_ = true;
    self->rebuildOptions();
}

void DeviceGroupsManagerState::toggleSelected(const QString& deviceId)
{
    if (!assignOpen_)
        return;
    // Ticking again appends the id, so the selection keeps the order of ticking: a, b with a
    // unticked and ticked again becomes b, a.
    if (selection_.contains(deviceId))
        selection_.removeAll(deviceId);
    else
        selection_ << deviceId;
    rebuildOptions();
}

// Leaves selection_ and assignGroup_ filled; the next doAssign() overwrites both, and
// toggleSelected() ignores taps until then.
void DeviceGroupsManagerState::closeAssign()
{
    assignOpen_ = false;
    offered_.clear();
    rebuildOptions();
}

void DeviceGroupsManagerState::cancelAssign()
{
    if (assignOpen_)
        closeAssign();
}

void DeviceGroupsManagerState::saveAssign()
{
    spawnGuarded(doSaveAssign(QPointer(this)), QStringLiteral("deviceGroups.saveAssign"));
}

QCoro::Task<> DeviceGroupsManagerState::saveAssignNow()
{
    return doSaveAssign(QPointer(this));
}

QCoro::Task<> DeviceGroupsManagerState::doSaveAssign(QPointer<DeviceGroupsManagerState> self)
{
    if (!self || !self->assignOpen_)
        co_return;
    // Id and selection are copied first, because the sheet closes before the request and may be
    // opened for another group while it runs.
    const QString groupId = self->assignGroup_.id;
    const QStringList selection = self->selection_;
    // Closing ahead of the request also makes a second Save do nothing, as assignOpen_ is then
    // false. If the update fails, the sheet stays closed and the choice has to be made again.
    self->closeAssign();
    self->setBusy(groupId);
    std::exception_ptr failure;
    try {
        co_await DeviceGroupService::update(groupId, std::nullopt, selection);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        notify(self, QStringLiteral("Failed to update devices: ") + failureText(failure));
    else
        co_await doLoad(self);
    if (self)
        self->clearBusy(groupId);
}

}  // namespace casoru
