/*
 * Loads four lists together, joins them into rows for three models, and saves each switch the user
 * taps. A tap changes the row lists first, rebuilds the models, and then queues a write under a
 * key that names the row. One drain per key sends the queued writes in turn and records each
 * accepted pair in confirmed_, which is where a failed last write gets the pair to put back. The
 * coroutines hold a QPointer and test it after each wait, since the object may be gone by then.
 */
#include "app/features/settings/presentation/mcp_access_screen_state.h"

#include <exception>
#include <optional>

#include "app/core/screen_action.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"

namespace casoru {
namespace {

// Queues and confirmed pairs of all three row kinds share one key space, so each key opens with
// its kind. Device d1 as an own device is "own\nd1", while the same device shared with u1 is
// "share\nu1\nd1"; their writes therefore never wait for each other.
QString shareKey(const QString& sharedUserId, const QString& deviceId)
{
    return QStringLiteral("share\n") + sharedUserId + QLatin1Char('\n') + deviceId;
}

QString resourceKey(const QString& resource)
{
    return QStringLiteral("resource\n") + resource;
}

QString ownKey(const QString& deviceId)
{
    return QStringLiteral("own\n") + deviceId;
}

}  // namespace

McpAccessScreenState::McpAccessScreenState(QObject* parent)
    : QObject(parent),
      resourcesModel_(
          new RowListModel({QStringLiteral("resource"), QStringLiteral("label"), QStringLiteral("description"),
                            QStringLiteral("supportsWrite"), QStringLiteral("enabled"), QStringLiteral("canWrite")},
                           QStringLiteral("resource"), this)),
      ownModel_(new RowListModel({QStringLiteral("deviceId"), QStringLiteral("name"), QStringLiteral("type"),
                                  QStringLiteral("enabled"), QStringLiteral("canWrite")},
                                 QStringLiteral("deviceId"), this)),
      peopleModel_(new RowListModel({QStringLiteral("sharedUserId"), QStringLiteral("title"),
                                     QStringLiteral("countText"), QStringLiteral("devices")},
                                    QStringLiteral("sharedUserId"), this))
{}

void McpAccessScreenState::componentComplete()
{
    if (autoLoad_)
        load();
}

void McpAccessScreenState::load()
{
    startScreenAction<McpAccessScreenState>(this, QStringLiteral("mcpAccess.load"), &doLoad);
}

// For a caller that wants to await the load; load() starts the same coroutine without waiting.
QCoro::Task<> McpAccessScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

// Static with a guarded pointer, so the coroutine can outlive the object: self lives in the
// coroutine's frame and turns null when the object is destroyed. The rows are replaced only after
// all four answers are in, with no wait in between.
QCoro::Task<> McpAccessScreenState::doLoad(QPointer<McpAccessScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    // Started together: each runs up to its request before the next is made.
    auto devicesTask = McpAccessApi::myDevices();
    auto eligibleTask = McpAccessApi::eligibleDevices();
    auto sharesTask = McpAccessApi::myShares();
    auto resourcesTask = McpAccessApi::resources();
    // An optional left empty marks a request that failed, which an empty list could not do: a user
    // without devices is a valid answer.
    std::optional<QList<OwnedDevice>> devices;
    std::optional<QList<EligibleDevice>> eligible;
    std::optional<QList<ShareMcpRow>> shares;
    std::optional<QList<ResourceAccess>> resources;
    // Each is awaited whatever the others did, so none is left running.
    try {
        devices = co_await devicesTask;
    } catch (const std::exception&) {
    }
    try {
        eligible = co_await eligibleTask;
    } catch (const std::exception&) {
    }
    try {
        shares = co_await sharesTask;
    } catch (const std::exception&) {
    }
    try {
        resources = co_await resourcesTask;
    } catch (const std::exception&) {
    }
    // First test after the four waits; nothing above touches self once the first wait has begun.
    if (!self)
        co_return;
    // One missing list fails the whole load. The rows, names and confirmed pairs of an earlier
    // load are left as they were.
    if (!devices || !eligible || !shares || !resources) {
        self->error_ = QString::fromLatin1(kLoadFailed);
        self->loading_ = false;
        emit self->changed();
        co_return;
    }
    QHash<QString, EligibleDevice> ownEligible;
    for (const EligibleDevice& e : *eligible) {
        // A device shared with the user is no switch of the user's own device.
        if (e.source == QLatin1String("own"))
            ownEligible.insert(e.deviceId, e);
    }
    self->names_.clear();
    self->own_.clear();
    for (const OwnedDevice& d : *devices) {
        // Kept beyond this load because rebuildRows() titles the shared devices with these names;
        // share rows carry only the device id.
        self->names_.insert(d.id, d.name);
        OwnRow row;
        row.device = d;
        const auto it = ownEligible.constFind(d.id);
        // Being in the eligible list as an own device is what counts as switched on. With devices
        // d1 and d2 and only d1 eligible with canWrite, d1 becomes on/on and d2 off/off.
        row.enabled = it != ownEligible.constEnd();
        // A device the AI may not use yet starts without write access: the
        // user grants that with the switch, never by default.
        row.canWrite = row.enabled && it->canWrite;
        self->own_.append(row);
    }
    self->shares_ = std::move(*shares);
    self->resources_ = std::move(*resources);
    // Starts over from what the server just sent, so rows that no longer exist leave no pair
    // behind. It has to follow the assignments above, as the loops read the new lists.
    self->confirmed_.clear();
    for (const OwnRow& r : self->own_)
        self->confirmed_.insert(ownKey(r.device.id), {r.enabled, r.canWrite});
    for (const ShareMcpRow& r : self->shares_)
        self->confirmed_.insert(shareKey(r.sharedUserId, r.deviceId), {r.mcpEnabled, r.mcpCanWrite});
    for (const ResourceAccess& r : self->resources_)
        self->confirmed_.insert(resourceKey(r.resource), {r.enabled, r.canWrite});
    // This already emits changed, but with loading_ still true; the emit below is what tells the
    // page that loading is over.
    self->rebuildRows();
    self->loading_ = false;
    emit self->changed();
}

// Finds one flag of a row for reading and writing in place; null when the row is not there. The
// pointer goes into resources_ and must not be kept across a wait or a load, which replaces the
// list. ownFlag() and shareFlag() work the same way on their lists.
bool* McpAccessScreenState::resourceFlag(const QString& resource, bool canWrite)
{
    for (ResourceAccess& r : resources_) {
        if (r.resource == resource)
            return canWrite ? &r.canWrite : &r.enabled;
    }
    return nullptr;
}

bool* McpAccessScreenState::ownFlag(const QString& deviceId, bool canWrite)
{
    for (OwnRow& r : own_) {
        if (r.device.id == deviceId)
            return canWrite ? &r.canWrite : &r.enabled;
    }
    return nullptr;
}

// A share row needs both ids, since one device may be shared with several people and one person
// may have several devices.
bool* McpAccessScreenState::shareFlag(const QString& sharedUserId, const QString& deviceId, bool canWrite)
{
    for (ShareMcpRow& r : shares_) {
        if (r.sharedUserId == sharedUserId && r.deviceId == deviceId)
            return canWrite ? &r.mcpCanWrite : &r.mcpEnabled;
    }
    return nullptr;
}

namespace {

// The changes a tap makes to a row's pair of flags: the tapped one, and the
// write permission going off with the permission it depends on.
struct McpPairChange {
    bool applies = false;
    bool enabled = false;
    bool canWrite = false;
};

// Works out the full pair to send, or applies = false when the tap changes nothing. From on/on,
// switching the first flag off gives off/off; switching it on again gives on/off, because write
// access was lost on the way and has to be tapped anew. Tapping write on an off row is ignored.
McpPairChange mcpPairAfterTap(bool enabled, bool canWrite, bool tappedCanWrite, bool value)
{
    if (tappedCanWrite) {
        // Write access only while the AI may use the row at all.
        if (!enabled || canWrite == value)
            return {};
        return {true, enabled, value};
    }
    if (enabled == value)
        return {};
    return {true, value, value ? canWrite : false};
}

}  // namespace

void McpAccessScreenState::toggleResource(const QString& resource, bool canWrite, bool value)
{
    bool* enabled = resourceFlag(resource, false);
    bool* write = resourceFlag(resource, true);
    if (!enabled || !write)
        return;
    // The flags alone do not tell whether the resource can be written to, so the row itself is
    // looked up. It is found for certain, as both flag pointers above came from it.
    const ResourceAccess* row = nullptr;
    for (const ResourceAccess& r : resources_) {
        if (r.resource == resource)
            row = &r;
    }
    if (canWrite && !row->supportsWrite)
        return;
    const McpPairChange next = mcpPairAfterTap(*enabled, *write, canWrite, value);
    if (!next.applies)
        return;
    // The closures capture the id and look the row up again when they run, instead of holding the
    // two pointers: by the time an answer comes, a load may have replaced the list or dropped the
    // row, and then show does nothing.
    PendingWrite w{next.enabled, next.canWrite,
                   [resource, next] { return McpAccessApi::setResourceMcp(resource, next.enabled, next.canWrite); },
                   [this, resource](bool e, bool c) {
                       if (bool* f = resourceFlag(resource, false))
                           *f = e;
                       if (bool* f = resourceFlag(resource, true))
                           *f = c;
                   }};
    *enabled = next.enabled;
    *write = next.canWrite;
    // The models are rebuilt before the write is queued, so the switch shows its new state without
    // waiting for the server.
    rebuildRows();
    enqueue(resourceKey(resource), std::move(w));
}

// Same steps as toggleResource(), but without a supportsWrite test; an unknown device id is
// ignored.
void McpAccessScreenState::toggleOwn(const QString& deviceId, bool canWrite, bool value)
{
    bool* enabled = ownFlag(deviceId, false);
    bool* write = ownFlag(deviceId, true);
    if (!enabled || !write)
        return;
    const McpPairChange next = mcpPairAfterTap(*enabled, *write, canWrite, value);
    if (!next.applies)
        return;
    PendingWrite w{next.enabled, next.canWrite,
                   [deviceId, next] { return McpAccessApi::setOwnMcp(deviceId, next.enabled, next.canWrite); },
                   [this, deviceId](bool e, bool c) {
                       if (bool* f = ownFlag(deviceId, false))
                           *f = e;
                       if (bool* f = ownFlag(deviceId, true))
                           *f = c;
                   }};
    *enabled = next.enabled;
    *write = next.canWrite;
    rebuildRows();
    enqueue(ownKey(deviceId), std::move(w));
}

// Same steps as toggleOwn(), with the row named by person and device together.
void McpAccessScreenState::toggleShare(const QString& sharedUserId, const QString& deviceId, bool canWrite, bool value)
{
    bool* enabled = shareFlag(sharedUserId, deviceId, false);
    bool* write = shareFlag(sharedUserId, deviceId, true);
    if (!enabled || !write)
        return;
    const McpPairChange next = mcpPairAfterTap(*enabled, *write, canWrite, value);
    if (!next.applies)
        return;
    PendingWrite w{next.enabled, next.canWrite,
                   [sharedUserId, deviceId, next] {
                       return McpAccessApi::setShareMcp(sharedUserId, deviceId, next.enabled, next.canWrite);
                   },
                   [this, sharedUserId, deviceId](bool e, bool c) {
                       if (bool* f = shareFlag(sharedUserId, deviceId, false))
                           *f = e;
                       if (bool* f = shareFlag(sharedUserId, deviceId, true))
                           *f = c;
                   }};
    *enabled = next.enabled;
    *write = next.canWrite;
    rebuildRows();
    enqueue(shareKey(sharedUserId, deviceId), std::move(w));
}

// Starts a drain only when the key has no entry yet. If one is there, its drain is still running
// and will reach the new write, so a second one would send writes of the same row side by side.
void McpAccessScreenState::enqueue(const QString& key, PendingWrite write)
{
    // Must be read before the append, because queues_[key] creates the entry.
    const bool idle = !queues_.contains(key);
    queues_[key].append(std::move(write));
    if (idle)
        spawnGuarded(drain(QPointer(this), key), QStringLiteral("mcpAccess.save"));
}

QCoro::Task<> McpAccessScreenState::drain(QPointer<McpAccessScreenState> self, QString key)
{
    // value() gives an empty list for an absent key without creating it, unlike operator[]. The
    // loop looks again after each answer and so picks up writes that were queued meanwhile.
    while (self && !self->queues_.value(key).isEmpty()) {
        // A copy, so that send and its captures stay alive during the wait even if the object and
        // its queues are destroyed. The original stays at the head of the queue, which keeps
        // writing() true and enqueue() from starting another drain.
        PendingWrite write = self->queues_[key].first();
        bool failed = false;
        try {
            co_await write.send();
        } catch (const std::exception&) {
            failed = true;
        }
        if (!self)
            co_return;
        // Removed before the failure is handled, so that an empty queue below means no later write
        // follows.
        self->queues_[key].removeFirst();
        if (!failed) {
            self->confirmed_.insert(key, {write.enabled, write.canWrite});
            continue;
        }
        MessageService::show(QString::fromLatin1(kSaveFailed));
        // A later write of this row sends its whole pair and decides; the
        // last one to fail shows what the server still holds.
        if (self->queues_.value(key).isEmpty() && self->confirmed_.contains(key)) {
            // Say the server holds on/off and the user taps write on (on/on), then the first flag
            // off (off/off). If only the first write fails, the row keeps off/off and the second
            // decides. If both fail, the second failure brings back on/off.
            const QPair<bool, bool> held = self->confirmed_.value(key);
            write.show(held.first, held.second);
            self->rebuildRows();
        }
    }
    // The entry itself has to go, not just its contents: while the key exists, enqueue() takes the
    // row as busy and would never start a drain for it again.
    if (self)
        self->queues_.remove(key);
}

// Fills all three models anew from the row lists and emits changed. It has to run after any change
// to a flag, since the models hold copies.
void McpAccessScreenState::rebuildRows()
{
    QList<QVariantMap> rows;
    for (const ResourceAccess& r : resources_) {
        rows.append({{QStringLiteral("resource"), r.resource},
                     {QStringLiteral("label"), r.label.isEmpty() ? r.resource : r.label},
                     {QStringLiteral("description"), r.description},
                     {QStringLiteral("supportsWrite"), r.supportsWrite},
                     {QStringLiteral("enabled"), r.enabled},
                     {QStringLiteral("canWrite"), r.canWrite}});
    }
    resourcesModel_->setRows(std::move(rows));

    rows = {};
    for (const OwnRow& r : own_) {
        rows.append({{QStringLiteral("deviceId"), r.device.id},
                     {QStringLiteral("name"), r.device.name.isEmpty() ? r.device.id : r.device.name},
                     {QStringLiteral("type"), r.device.type},
                     {QStringLiteral("enabled"), r.enabled},
                     {QStringLiteral("canWrite"), r.canWrite}});
    }
    ownModel_->setRows(std::move(rows));

    // One card per person, in the order of their first row.
    QList<QString> order;
    // Both hashes are keyed by user id and have no order of their own; the order list above
    // supplies it.
    QHash<QString, QString> labels;
    QHash<QString, QVariantList> devices;
    // Rows u1/d1, u2/d2, u1/d3 give the order u1, u2, with "2 devices" on the card of u1 and "1
    // device" on that of u2.
    for (const ShareMcpRow& s : shares_) {
        if (!devices.contains(s.sharedUserId)) {
            order.append(s.sharedUserId);
            devices.insert(s.sharedUserId, {});
        }
        // The first address that is not empty wins, so a row without one does not blank the title;
        // with none at all the card shows the user id.
        if (labels.value(s.sharedUserId).isEmpty() && !s.sharedEmail.isEmpty())
            labels.insert(s.sharedUserId, s.sharedEmail);
        const QString name = names_.value(s.deviceId);
        devices[s.sharedUserId].append(QVariantMap{{QStringLiteral("deviceId"), s.deviceId},
                                                   {QStringLiteral("title"), name.isEmpty() ? s.deviceId : name},
                                                   {QStringLiteral("enabled"), s.mcpEnabled},
                                                   {QStringLiteral("canWrite"), s.mcpCanWrite}});
    }
    rows = {};
    for (const QString& userId : order) {
        const QVariantList& list = devices[userId];
        const QString label = labels.value(userId);
        rows.append({{QStringLiteral("sharedUserId"), userId},
                     {QStringLiteral("title"), QStringLiteral("Shared with ") + (label.isEmpty() ? userId : label)},
                     {QStringLiteral("countText"),
                      list.size() == 1 ? QStringLiteral("1 device") : QStringLiteral("%1 devices").arg(list.size())},
                     {QStringLiteral("devices"), list}});
    }
    peopleModel_->setRows(std::move(rows));
    emit changed();
}

}  // namespace casoru
