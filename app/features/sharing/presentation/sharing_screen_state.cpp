/*
 * Gathers devices, people and connections for the sharing page and sends its invites, revokes and
 * edits to the server. doLoad() paints from the cache, asks the sources together, fills in missing
 * plug sockets, then replaces the lists and rewrites the cache. Edits to a person live in people_
 * until saved; savedDeviceIds_ holds the sets they are compared with. Invite, revoke and save take
 * turns through busy_, while loads and the AI share have flags of their own. Coroutines that use
 * the screen take a QPointer to it, since it can be destroyed during a wait.
 */
#include "app/features/sharing/presentation/sharing_screen_state.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>

#include "app/core/debug_print.h"
#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/features/ai_settings/data/ai_provider_api.h"
#include "app/features/devices/data/device_services.h"
#include "app/features/sharing/domain/device_groupings.h"
#include "app/features/sharing/domain/person_edits.h"
#include "app/features/sharing/domain/sharing_load.h"
#include "app/features/sharing/presentation/share_confirm_dialog_state.h"
#include "app/observability/message_service.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/utils/completion.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// These names are the keys rebuildDeviceRows() fills in for a row; a change here needs the same
// change there.
const QStringList kSharingDeviceRoles{QStringLiteral("deviceId"),     QStringLiteral("deviceName"),
                                      QStringLiteral("ownerUserId"),  QStringLiteral("type"),
                                      QStringLiteral("controllerId"), QStringLiteral("cameraType"),
                                      QStringLiteral("sockets"),      QStringLiteral("ticked")};
// Filled by rebuildPeopleRows() under the same names.
const QStringList kSharingPersonRoles{QStringLiteral("key"),         QStringLiteral("sharedUserId"),
                                      QStringLiteral("sharedEmail"), QStringLiteral("label"),
                                      QStringLiteral("deviceIds"),   QStringLiteral("deviceCount"),
                                      QStringLiteral("groupNames"),  QStringLiteral("edited")};
// Filled by setConnections() under the same names.
const QStringList kSharingConnectionRoles{QStringLiteral("connectionId"), QStringLiteral("userId"),
                                          QStringLiteral("email"),        QStringLiteral("name"),
                                          QStringLiteral("pictureUrl"),   QStringLiteral("status")};

// "ApiException(<status>): <message>" for a REST failure, else what it says.
QString sharingFailureText(const std::exception_ptr& failure)
{
    // An exception_ptr shows its type only when it is thrown again, so it is rethrown here to
    // single out ApiException.
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (...) {
    }
    return describeException(failure);
}

// The answers of one load's sources, written as they come in, even after
// the screen went.
struct SharingSourceRun {
    // One slot per source, at the source's own index, so answers can arrive in any order without
    // mixing.
    std::array<ApiResponse, kSharingSourceCount> answers;
    // Counts down to the completion. It is a plain int without a lock, so the tasks sharing a run
    // must resume on one thread.
    int left = kSharingSourceCount;
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
};

// The shared pointer keeps the run alive until the last task has written its answer, even if
// doLoad() returned long before.
QCoro::Task<> sharingFetchSource(std::shared_ptr<SharingSourceRun> run, int index, QString path,
                                 ApiRequestOptions options)
{
    // safe() turns a failed request into an empty answer, so a failure still reaches the countdown
    // below. If it threw instead, left would stay above zero and the load would wait for good.
    ApiResponse answer = co_await SharingScreenState::safe(std::move(path), std::move(options));
    run->answers[static_cast<std::size_t>(index)] = std::move(answer);
    if (--run->left == 0)
        run->done->finish();
}

// The sockets of the plugs that came without them, asked for together.
struct SharingSocketRun {
    // Starts as a copy of the plugs; a task replaces the entry at its own index when sockets
    // arrive.
    QList<DeviceItem> extensions;
    int left = 0;
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
};

QCoro::Task<> sharingFetchSockets(std::shared_ptr<SharingSocketRun> run, int index, QString userId)
{
    std::optional<QList<SocketItem>> sockets;
    try {
        sockets = co_await SocketsService::getByExtensionId(userId, run->extensions[index].deviceId);
    } catch (...) {
        sockets.reset();  // the plug stays without socket entries
    }
    // A failed request and an empty answer end alike: the plug keeps its empty socket list and is
    // offered as one plain device.
    if (sockets && !sockets->isEmpty()) {
        QList<DeviceSocket> list;
        for (const SocketItem& s : *sockets)
            list.append(DeviceSocket{s.id, s.socketName.isEmpty() ? s.name : s.socketName});
        // The entry is replaced by a copy that carries the sockets; its place in the list does not
        // move, so the other tasks' indexes stay right.
        run->extensions[index] = run->extensions[index].copyWithSockets(std::move(list));
    }
    // Counted down after a failure too, since doLoad() waits for as many answers as it asked for.
    if (--run->left == 0)
        run->done->finish();
}

QMap<QString, QStringList> sharingSavedIdsOf(const QList<SharedPerson>& people)
{
    // By the person's key, not the bare user id: people known only by
    // e-mail have an empty one and would share one entry.
    QMap<QString, QStringList> saved;
    // When two people have the same key, insert() keeps the ids of the later one.
    for (const SharedPerson& p : people)
        saved.insert(p.key(), p.deviceIds);
    return saved;
}

}  // namespace

// One question to the owner for a device, answered by the view.
struct SharingDevicePick {
    QString deviceId;  // "" when dismissed
    std::shared_ptr<Completion> done = std::make_shared<Completion>();
};

// changed() is the wide signal: it raises viewChanged() and, through the lambda, peopleChanged().
// formChanged() and listsChanged() raise viewChanged() alone, so a change the person cards depend
// on needs changed() or peopleChanged(). The models are children of the screen and go with it.
SharingScreenState::SharingScreenState(QObject* parent)
    : QObject(parent),
      devicesModel_(new RowListModel(kSharingDeviceRoles, {}, this)),
      peopleModel_(new RowListModel(kSharingPersonRoles, {}, this)),
      connectionsModel_(new RowListModel(kSharingConnectionRoles, {}, this))
{
    // The sections are views over the lists, the form and the busy flag.
    connect(this, &SharingScreenState::changed, this, &SharingScreenState::viewChanged);
    connect(this, &SharingScreenState::formChanged, this, &SharingScreenState::viewChanged);
    connect(this, &SharingScreenState::listsChanged, this, &SharingScreenState::viewChanged);
    // The cards read the sets, the busy flag and the saved copies.
    connect(this, &SharingScreenState::changed, this, [this] {
        // Raised before the signal, so a listener already sees the new number.
        ++peopleRevision_;
        emit peopleChanged();
    });
}

SharingScreenState::~SharingScreenState()
{
    // A question still open answers "dismissed" through the event loop: its
    // awaiting coroutine must not resume inside this destructor, where its
    // pointer to the screen still reads as alive.
    if (pick_) {
        // The lambda holds its own reference, because the completion is also the target of the
        // queued call: if it died with pick_, the call would be dropped and the waiting coroutine
        // would stay suspended.
        std::shared_ptr<Completion> done = pick_->done;
        QMetaObject::invokeMethod(
            done.get(), [done] { done->finish(); }, Qt::QueuedConnection);
    }
}

ShareConfirmDialogState* SharingScreenState::confirmDialog() const
{
    // Null while no confirmation is open; doInvite() sets and clears it.
    return confirmDialog_.data();
}

QObject* SharingScreenState::confirmDialogObject() const
{
    return confirmDialog_.data();
}

QObject* SharingScreenState::devicesModel() const
{
    return devicesModel_;
}
QObject* SharingScreenState::peopleModel() const
{
    return peopleModel_;
}
QObject* SharingScreenState::connectionsModel() const
{
    return connectionsModel_;
}

void SharingScreenState::componentComplete()
{
    if (autoLoad_)
        load();
}

void SharingScreenState::load()
{
    // Lists and usage figures are fetched by separate tasks, so a failure in one does not hold
    // back the other.
    reload();
    refreshUsage();
}

void SharingScreenState::reload()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("sharing.load"));
}

void SharingScreenState::refreshUsage()
{
    spawnGuarded(doUsage(QPointer(this)), QStringLiteral("sharing.usage"));
}

QCoro::Task<> SharingScreenState::loadData()
{
    // The same work as reload(), returned as a task for callers that want to wait for its end.
    return doLoad(QPointer(this));
}

QCoro::Task<> SharingScreenState::loadUsage()
{
    return doUsage(QPointer(this));
}

QCoro::Task<> SharingScreenState::restoreFromCache(QString userId)
{
    return doRestore(QPointer(this), std::move(userId));
}

// --- rows ------------------------------------------------------------------------

void SharingScreenState::setDevices(QList<DeviceItem> devices)
{
    // Emits no signal of its own; the caller raises listsChanged() or changed() once its lists are
    // in place.
    devices_ = std::move(devices);
    // Every entry starts unticked; an id listed twice has one tick.
    inviteSelection_.clear();
    // Ids a, b, a give two entries, a and b, in list order. The list keeps that order, which later
    // becomes the order of the ids in an invite.
    QSet<QString> seen;
    for (const DeviceItem& d : devices_) {
        if (!seen.contains(d.deviceId)) {
            seen.insert(d.deviceId);
            inviteSelection_.append({d.deviceId, false});
        }
    }
    rebuildDeviceRows();
}

void SharingScreenState::setPeople(QList<SharedPerson> people)
{
    people_ = std::move(people);
    // The new list becomes the base for comparison as well, so edits not yet saved are gone. It
    // must be set before the rows are rebuilt, as their "edited" value is read from it.
    savedDeviceIds_ = sharingSavedIdsOf(people_);
    rebuildPeopleRows();
}

void SharingScreenState::setConnections(QList<ConnectionListItem> connections)
{
    connections_ = std::move(connections);
    QList<QVariantMap> shown;
    for (const ConnectionListItem& c : connections_) {
        shown.append(QVariantMap{{QStringLiteral("connectionId"), c.connectionId},
                                 {QStringLiteral("userId"), c.user.userId},
                                 {QStringLiteral("email"), c.user.email.value_or(QString())},
                                 {QStringLiteral("name"), c.user.displayName()},
                                 {QStringLiteral("pictureUrl"), c.user.pictureUrl.value_or(QString())},
                                 {QStringLiteral("status"), c.status}});
    }
    // listsChanged() is left to the caller here too.
    connectionsModel_->setRows(std::move(shown));
}

void SharingScreenState::rebuildDeviceRows()
{
    // Every change of the ticks passes here.
    ++inviteRevision_;
    // The ticks go into a hash so that a row finds its own without a walk through the whole
    // selection.
    QHash<QString, bool> ticked;
    for (const auto& [id, on] : inviteSelection_)
        ticked.insert(id, on);
    QList<QVariantMap> shown;
    shown.reserve(devices_.size());
    for (const DeviceItem& d : devices_) {
        QVariantList sockets;
        for (const DeviceSocket& s : d.sockets)
            sockets.append(QVariantMap{{QStringLiteral("id"), s.id}, {QStringLiteral("name"), s.name}});
        // Missing optional values become empty strings, and a device whose id is not in the
        // selection shows as unticked.
        shown.append(QVariantMap{{QStringLiteral("deviceId"), d.deviceId},
                                 {QStringLiteral("deviceName"), d.deviceName},
                                 {QStringLiteral("ownerUserId"), d.ownerUserId},
                                 {QStringLiteral("type"), d.type},
                                 {QStringLiteral("controllerId"), d.controllerId.value_or(QString())},
                                 {QStringLiteral("cameraType"), d.cameraType.value_or(QString())},
                                 {QStringLiteral("sockets"), sockets},
                                 {QStringLiteral("ticked"), ticked.value(d.deviceId, false)}});
    }
    devicesModel_->setRows(std::move(shown));
}

void SharingScreenState::rebuildPeopleRows()
{
    // Also called after an edit or a save, since "edited" compares the current ids with the saved
    // ones at the time the row is built.
    QList<QVariantMap> shown;
    shown.reserve(people_.size());
    for (const SharedPerson& p : people_) {
        QStringList groups;
        for (const SharedPersonGroup& g : p.groups)
            groups << g.groupName;
        // The label prefers the e-mail and falls back to the user id, as peopleSections() does.
        shown.append(QVariantMap{
            {QStringLiteral("key"), p.key()},
            {QStringLiteral("sharedUserId"), p.sharedUserId},
            {QStringLiteral("sharedEmail"), p.sharedEmail},
            {QStringLiteral("label"), p.sharedEmail.isEmpty() ? p.sharedUserId : p.sharedEmail},
            {QStringLiteral("deviceIds"), p.deviceIds},
            {QStringLiteral("deviceCount"), static_cast<int>(p.deviceIds.size())},
            {QStringLiteral("groupNames"), groups},
            {QStringLiteral("edited"), PersonEdits::personChanged(p.deviceIds, savedDeviceIds_.value(p.key()))}});
    }
    peopleModel_->setRows(std::move(shown));
}

// --- cache -----------------------------------------------------------------------

SharingCacheContent SharingScreenState::cacheContent() const
{
    // The values go in by position, so their order here must follow that of SharingCacheContent.
    return SharingCacheContent{devices_, people_, connections_, ownerMap_, accessibleIds_};
}

QCoro::Task<> SharingScreenState::doRestore(QPointer<SharingScreenState> self, QString userId)
{
    // Without a user there is no record to look up; persistCache() skips the empty id in the same
    // way.
    if (userId.isEmpty())
        co_return;
    std::optional<Json> record;
    try {
        record = co_await AppDataCache::instance().readJson(cacheKey(userId));
    } catch (...) {
        // A record that does not read counts as none; the next load rewrites it.
        record.reset();
    }
    // The record was read across a wait, so the screen is tested before anything is set on it.
    if (!record || !self)
        co_return;
    std::optional<SharingCacheContent> content;
    try {
        content = readSharingCacheRecord(*record);
    } catch (...) {
        content.reset();  // a value of the wrong kind: the record is ignored and rewritten by the next load
    }
    if (!content)
        co_return;
    // An empty cached list does not wipe what is already shown. A list that is set goes through
    // the normal setters, so the invite ticks and the base for person edits start afresh with it.
    if (!content->devices.isEmpty())
        self->setDevices(std::move(content->devices));
    if (!content->people.isEmpty())
        self->setPeople(std::move(content->people));
    if (!content->connections.isEmpty())
        self->setConnections(std::move(content->connections));
    // These two are replaced even when empty, unlike the lists above.
    self->ownerMap_ = std::move(content->ownerEmails);
    self->accessibleIds_ = std::move(content->accessibleIds);
    // Raised after the last assignment, so the view does not pair new devices with an old owner
    // map.
    emit self->listsChanged();
    emit self->changed();
}

QCoro::Task<> SharingScreenState::writeCache(QString key, Json record)
{
    try {
        co_await AppDataCache::instance().writeJson(std::move(key), std::move(record));
    } catch (...) {
        // The record only paints the next visit early; the next load writes it again.
    }
}

void SharingScreenState::persistCache(const QString& userId)
{
    if (userId.isEmpty())
        return;
    // The record is built now, before the write starts, so later changes to the lists do not leak
    // into it.
    Json record = sharingCacheRecord(cacheContent());
    // Nobody waits for the write: the load ends whether or not the record gets stored.
    spawnGuarded(writeCache(cacheKey(userId), std::move(record)), QStringLiteral("sharing.cache"));
}

// --- load ------------------------------------------------------------------------

QCoro::Task<ApiResponse> SharingScreenState::safe(QString path, ApiRequestOptions options)
{
    // The failure is carried out of the handler, logged below, and answered with a default
    // response. A caller therefore cannot tell a failed request from an empty answer and must
    // accept both.
    std::exception_ptr failure;
    ApiResponse answer;
    try {
        answer = co_await ApiClient::request(std::move(path), std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        debugPrint(QStringLiteral("[Sharing] a source failed, degrading gracefully: ") + sharingFailureText(failure));
        answer = ApiResponse{};
    }
    co_return answer;
}

QCoro::Task<> SharingScreenState::doLoad(QPointer<SharingScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    // Messages left by an earlier action are cleared when a new load begins.
    self->error_.reset();
    self->info_.reset();
    emit self->changed();

    std::exception_ptr failure;
    QString userId;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        // A session without a user id does not stop the load; the id is then empty and the cache
        // is left out.
        userId = session.userId.value_or(QString());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // An unreadable session ends the load with an error. Failing sources further down only leave
    // gaps.
    if (failure) {
        self->error_ = sharingFailureText(failure);
        self->loading_ = false;
        emit self->changed();
        co_return;
    }
    // Kept on the screen because ownedDevices() and sharedWithMe() sort the devices by this id
    // when they are read.
    self->userId_ = userId;

    co_await doRestore(self, userId);
    if (!self)
        co_return;
    // With something to show, the loading state ends here and the sources are fetched behind the
    // painted lists.
    if (self->hasCachedData()) {
        self->loading_ = false;
        emit self->changed();
    }

    // The sixteen sources at once.
    auto run = std::make_shared<SharingSourceRun>();
    for (int i = 0; i < kSharingSourceCount; ++i) {
        // The loop index serves as enum value and as answer slot, so SharingSource has to run from
        // 0 without gaps up to kSharingSourceCount.
        const auto source = static_cast<SharingSource>(i);
        ApiRequestOptions options;
        // The cameras source is the one that gets the user id in its query.
        if (source == SharingSource::cameras)
            options.query = {{QStringLiteral("userId"), userId}};
        spawnGuarded(sharingFetchSource(run, i, sharingSourcePath(source), std::move(options)),
                     QStringLiteral("sharing.source"));
    }
    co_await waitFor(run->done);
    if (!self)
        co_return;

    SharingAnswers answers;
    // Only the data of an answer goes on to the reader; a source that failed hands over the data
    // of a default response.
    for (int i = 0; i < kSharingSourceCount; ++i)
        answers[static_cast<std::size_t>(i)] = run->answers[static_cast<std::size_t>(i)].data;
    QStringList unread;
    // Sources that cannot be read are named in unread and logged; the rest of the data is still
    // used.
    SharingSourceData data = readSharingSources(answers, &unread);
    for (const QString& why : unread)
        debugPrint(QStringLiteral("[Sharing] a source failed, degrading gracefully: ") + why);

    // The sockets of every plug that came without them, together.
    auto sockets = std::make_shared<SharingSocketRun>();
    // The tasks work on a copy held by the run, because data belongs to this coroutine and goes
    // away if it returns early.
    sockets->extensions = data.extensions;
    QList<int> asked;
    for (int i = 0; i < sockets->extensions.size(); ++i) {
        const DeviceItem& e = sockets->extensions[i];
        // A plug without an id cannot be asked about, and one that came with sockets needs no
        // request.
        if (!e.deviceId.isEmpty() && e.sockets.isEmpty())
            asked << i;
    }
    // The full count is set before the first task starts. A task that finished at once would
    // otherwise bring the count to zero too early, or below it.
    sockets->left = static_cast<int>(asked.size());
    for (int i : asked)
        spawnGuarded(sharingFetchSockets(sockets, i, userId), QStringLiteral("sharing.sockets"));
    // With no plug asked, no task would finish the completion, and a wait here would not end.
    if (!asked.isEmpty())
        co_await waitFor(sockets->done);
    data.extensions = sockets->extensions;
    if (!self)
        co_return;

    QList<DeviceItem> devices = combineSharingDevices(data, userId);
    // Needs the plugs with their sockets filled in, so it has to come after the fetch above.
    QList<SharedPerson> people = expandPeopleSockets(std::move(data.people), data.extensions);
    self->setDevices(std::move(devices));
    self->setPeople(std::move(people));
    self->ownerMap_ = std::move(data.ownerEmails);
    self->accessibleIds_ = std::move(data.accessibleIds);
    // The new lists are shown now, without waiting for the connections requested below.
    emit self->listsChanged();
    emit self->changed();

    std::optional<QList<ConnectionListItem>> connections;
    try {
        connections = co_await ConnectionsApi::list(QStringLiteral("connected"));
    } catch (...) {
        connections.reset();  // the previous connections stay
    }
    if (!self)
        co_return;
    // An empty answer replaces the connections with none, while a failed request keeps the earlier
    // ones; that is why the list is optional.
    if (connections) {
        self->setConnections(std::move(*connections));
        emit self->listsChanged();
    }
    // Written last, so the record holds the connections too and not just the lists set before
    // them.
    self->persistCache(userId);
    self->loading_ = false;
    emit self->changed();
}

QCoro::Task<> SharingScreenState::doUsage(QPointer<SharingScreenState> self)
{
    std::optional<ApiResponse> answer;
    try {
        answer = co_await ApiClient::request(QStringLiteral("/Sharing/usage-stats"));
    } catch (...) {
        answer.reset();  // the figures stay as they were
    }
    // A failed request leaves the earlier figures standing, without a message to the user.
    if (!answer || !self)
        co_return;
    const Json data = answer->dataOrEmpty();
    // Takes the first of two spellings that is present and not null: {"used": null, "Used": 3}
    // gives 3. The result points into the map, so data has to outlive it.
    const auto pick = [](const Json& map, const char* a, const char* b) -> const Json* {
        for (const char* key : {a, b}) {
            const auto it = map.find(key);
            if (it != map.end() && !it->is_null())
                return &*it;
        }
        return nullptr;
    };
    const Json* shares = data.is_object() ? pick(data, "shares", "Shares") : nullptr;
    if (!shares || !shares->is_object())
        co_return;
    // Whole numbers only; anything else leaves the figures as they were.
    const auto whole = [](const Json* v, int fallback) -> std::optional<int> {
        // A missing number takes the fallback, while a value of the wrong kind gives none and ends
        // the update.
        if (!v)
            return fallback;
        // Tested first because the library counts unsigned values as integers too. The limit is
        // checked before the cast: 3000000000 is above 2147483647 and gives none instead of a
        // wrapped number.
        if (v->is_number_unsigned())
            return v->get<quint64>() <= quint64(std::numeric_limits<int>::max())
                ? std::optional<int>(static_cast<int>(v->get<quint64>()))
                : std::nullopt;
        // Values such as 2.5 or "5" end here.
        if (!v->is_number_integer())
            return std::nullopt;
        const qint64 n = v->get<qint64>();
        if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<int>(n);
    };
    // An absent "used" counts as 0, and an absent "limit" as -1.
    const std::optional<int> used = whole(pick(*shares, "used", "Used"), 0);
    const std::optional<int> limit = whole(pick(*shares, "limit", "Limit"), -1);
    // Both figures must be good before a member is written, so an old limit is not shown beside a
    // new count.
    if (!used || !limit)
        co_return;
    // Without a plan key the plan reads "free"; a key that is no string is kept as its JSON text,
    // so 3 becomes "3".
    const Json* plan = data.is_object() ? pick(data, "planKey", "PlanKey") : nullptr;
    QString planKey = QStringLiteral("free");
    if (plan)
        planKey =
            plan->is_string() ? QString::fromStdString(plan->get<std::string>()) : QString::fromStdString(plan->dump());
    self->used_ = *used;
    self->limit_ = *limit;
    self->planKey_ = planKey;
    emit self->usageChanged();
}

// --- invite and revoke --------------------------------------------------------------

void SharingScreenState::setBusy(bool busy)
{
    // Emits on a real change only; code that also changed a message while busy_ stayed the same
    // has to emit changed() itself.
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit changed();
}

void SharingScreenState::setEmail(const QString& email)
{
    // The text is kept as typed, blanks included; canShare() and doInvite() trim it when they use
    // it.
    if (email == email_)
        return;
    email_ = email;
    emit formChanged();
}

void SharingScreenState::setGroupName(const QString& name)
{
    if (name == groupName_)
        return;
    groupName_ = name;
    emit formChanged();
}

// --- the page's sections -------------------------------------------------------------

void SharingScreenState::setInviteOpen(bool open)
{
    if (inviteOpen_ == open)
        return;
    inviteOpen_ = open;
    emit formChanged();
}

QList<DeviceItem> SharingScreenState::ownedDevices() const
{
    // Worked out anew at each call from devices_ and userId_, so there is no second list to keep
    // in step.
    return ownedSharingDevices(devices_, userId_);
}

QList<DeviceItem> SharingScreenState::sharedWithMe() const
{
    return sharedWithMeDevices(devices_, accessibleIds_, userId_);
}

namespace {

// Devices, plugs and sockets share one row shape. The view passes kind, id and plugId back to
// inviteRowState() and setInviteRow(), which choose their path by them.
QVariantMap inviteRow(const QString& kind, const QString& id, const QString& plugId, const QString& title,
                      const QString& subtitle, bool indent)
{
    return QVariantMap{{QStringLiteral("kind"), kind},         {QStringLiteral("id"), id},
                       {QStringLiteral("plugId"), plugId},     {QStringLiteral("title"), title},
                       {QStringLiteral("subtitle"), subtitle}, {QStringLiteral("indent"), indent}};
}

QVariantMap deviceRowOf(const DeviceItem& d, bool indent = false)
{
    // Cameras alone get a "Type: " line, and only when their type has a label.
    const QString label = d.type == u"camera" ? cameraTypeLabel(d.cameraType) : QString();
    return inviteRow(QStringLiteral("device"), d.deviceId, QString(), d.deviceName,
                     label.isEmpty() ? QString() : QStringLiteral("Type: ") + label, indent);
}

}  // namespace

QVariantList SharingScreenState::inviteGroups() const
{
    const DeviceGroupings g = DeviceGroupings::fromDevices(ownedDevices());
    QVariantList groups;
    // A group without rows is left out, so the page shows no bare heading.
    const auto addGroup = [&groups](const QString& title, const QVariantList& rows) {
        if (!rows.isEmpty())
            groups.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("rows"), rows}});
    };
    QVariantList hubRows;
    for (const HubGroup& hub : g.hubGroups) {
        // The hub's own row comes first, with its devices indented below it; the page shows rows
        // in the order they are appended.
        hubRows.append(deviceRowOf(hub.hub));
        for (const DeviceItem& ir : hub.devices)
            hubRows.append(deviceRowOf(ir, true));
    }
    addGroup(QStringLiteral("Hub"), hubRows);
    QVariantList plugRows;
    for (const DeviceItem& plug : g.extensions) {
        // A plug without known sockets is a plain device row, so its tick stands for the plug's
        // own id.
        if (plug.sockets.isEmpty()) {
            plugRows.append(deviceRowOf(plug));
            continue;
        }
        // The heading row of a plug carries the plug id twice, as id and as plugId; its socket
        // rows carry their own id and the plug's.
        plugRows.append(
            inviteRow(QStringLiteral("plug"), plug.deviceId, plug.deviceId, plug.deviceName, QString(), false));
        // A socket without a name is shown by its id, so the row is not blank.
        for (const DeviceSocket& s : plug.sockets)
            plugRows.append(inviteRow(QStringLiteral("socket"), s.id, plug.deviceId, s.name.isEmpty() ? s.id : s.name,
                                      QString(), true));
    }
    addGroup(QStringLiteral("Extensions"), plugRows);
    const auto plain = [](const QList<DeviceItem>& list) {
        QVariantList rows;
        for (const DeviceItem& d : list)
            rows.append(deviceRowOf(d));
        return rows;
    };
    addGroup(QStringLiteral("Temperatures"), plain(g.temperatures));
    addGroup(QStringLiteral("Cameras"), plain(g.cameras));
    addGroup(QStringLiteral("Safety Detectors"), plain(g.safetyDetectors));
    addGroup(QStringLiteral("Covers"), plain(g.covers));
    addGroup(QStringLiteral("IR Devices"), plain(g.irDevices));
    return groups;
}

int SharingScreenState::inviteRowState(const QString& kind, const QString& id, const QString& plugId) const
{
    // A plug's state is worked out from the selection and its sockets and may lie between ticked
    // and unticked. Sockets and plain devices are looked up by id and know two states.
    if (kind == u"plug") {
        for (const DeviceItem& d : devices_) {
            if (d.type == u"extension" && d.deviceId == plugId)
                return static_cast<int>(inviteExtensionValue(inviteSelection_, d));
        }
        // A plug that has left the list since the row was drawn reads as unticked.
        return static_cast<int>(TriState::Unticked);
    }
    return static_cast<int>(inviteTicked(inviteSelection_, id) ? TriState::Ticked : TriState::Unticked);
}

bool SharingScreenState::canShare() const
{
    // The form of the address is not checked here; doInvite() does that and gives the message.
    return !busy_ && !email_.trimmed().isEmpty() && !selectedInviteDeviceIds().isEmpty();
}

void SharingScreenState::setInviteRow(const QString& kind, const QString& id, const QString& plugId, bool ticked)
{
    // The change is made on a copy, so it can be compared with the current selection before
    // anything is rebuilt.
    InviteSelection next = inviteSelection_;
    if (kind == u"plug" || kind == u"socket") {
        const auto plug = std::find_if(devices_.cbegin(), devices_.cend(), [&plugId](const DeviceItem& d) {
            return d.type == u"extension" && d.deviceId == plugId;
        });
        // The plug is gone from the list, and without its sockets neither kind of row can be
        // worked out.
        if (plug == devices_.cend())
            return;
        // A tick on the plug is passed on for the plug as a whole, one on a socket for that
        // socket; both get the plug because its sockets and its own entry belong together.
        next = kind == u"plug" ? setInviteExtensionSelection(std::move(next), *plug, ticked)
                               : toggleInviteSocket(std::move(next), *plug, id, ticked);
    } else {
        next = setInviteTick(std::move(next), id, ticked);
    }
    // No difference means no new rows and no signal.
    if (next == inviteSelection_)
        return;
    inviteSelection_ = std::move(next);
    rebuildDeviceRows();
    emit changed();
}

void SharingScreenState::submitInvite()
{
    // Does nothing while the form is incomplete, whereas invite() called directly answers the same
    // state with an error text.
    if (canShare())
        invite();
}

void SharingScreenState::pickConnection(const QString& email)
{
    // A connection without an e-mail cannot fill the form, so the form is neither changed nor
    // opened.
    if (email.trimmed().isEmpty())
        return;
    setEmail(email);
    setInviteOpen(true);
}

QVariantList SharingScreenState::sharedWithMeCardRows() const
{
    QVariantList rows;
    // The owner map supplies the owners' e-mails for cards of devices that belong to someone else.
    for (const SharedWithMeCard& c : sharedWithMeCards(sharedWithMe(), ownerMap_))
        rows.append(QVariantMap{{QStringLiteral("deviceId"), c.deviceId},
                                {QStringLiteral("title"), c.title},
                                {QStringLiteral("lines"), c.lines}});
    return rows;
}

QString SharingScreenState::usageText() const
{
    const auto banner = sharingUsageBanner(used_, limit_, planKey_);
    return banner ? banner->text : QString();
}

QString SharingScreenState::usageTone() const
{
    const auto banner = sharingUsageBanner(used_, limit_, planKey_);
    // No banner gives an empty tone, which differs from "secondary", the tone of a banner that is
    // shown.
    if (!banner)
        return {};
    switch (banner->tone) {
    case UsageBanner::Tone::Danger: return QStringLiteral("danger");
    case UsageBanner::Tone::Warning: return QStringLiteral("warning");
    case UsageBanner::Tone::Secondary: break;
    }
    return QStringLiteral("secondary");
}

bool SharingScreenState::usageFull() const
{
    const auto banner = sharingUsageBanner(used_, limit_, planKey_);
    return banner && banner->full;
}

void SharingScreenState::setShareAiOpen(bool open)
{
    if (shareAiOpen_ == open)
        return;
    shareAiOpen_ = open;
    emit shareAiChanged();
}

void SharingScreenState::setShareAiTicked(const QString& email, bool ticked)
{
    // Also returns when the list already agrees with the tick, so an address is not added twice
    // and no needless signal goes out.
    if (email.isEmpty() || shareAiEmails_.contains(email) == ticked)
        return;
    if (ticked)
        shareAiEmails_ << email;
    else
        shareAiEmails_.removeAll(email);
    emit shareAiChanged();
}

void SharingScreenState::shareAi()
{
    spawnGuarded(doShareAi(QPointer(this)), QStringLiteral("sharing.shareAi"));
}

QCoro::Task<> SharingScreenState::shareAiNow()
{
    return doShareAi(QPointer(this));
}

QCoro::Task<> SharingScreenState::doShareAi(QPointer<SharingScreenState> self)
{
    // Has its own busy flag, so an AI share and a device invite do not block each other.
    if (!self || self->shareAiBusy_ || self->shareAiEmails_.isEmpty())
        co_return;
    // The ticks can change during the request; the copy keeps the count in the message equal to
    // what was sent.
    const QStringList emails = self->shareAiEmails_;
    self->shareAiBusy_ = true;
    self->error_.reset();
    self->info_.reset();
    // Two signals, because the ticks and the busy flag of the AI share are announced by one and
    // the cleared messages by the other.
    emit self->shareAiChanged();
    emit self->changed();
    std::optional<QString> failure;
    try {
        const std::optional<QString> id = co_await AiProviderApi::share(emails, QStringLiteral("users"));
        // The call can fail without throwing: an answer without an id counts as a failure.
        if (!id)
            failure = QStringLiteral("Could not share your AI.");
    } catch (const ApiException& e) {
        failure = e.message().isEmpty() ? QStringLiteral("Could not share your AI.") : e.message();
    } catch (const std::exception&) {
        failure = QStringLiteral("Could not share your AI.");
    }
    if (!self)
        co_return;
    self->shareAiBusy_ = false;
    // A refusal keeps the ticks so the user can try again.
    if (failure) {
        self->error_ = *failure;
    } else {
        self->info_ = emails.size() == 1 ? QStringLiteral("Your AI is shared with 1 person.")
                                         : QStringLiteral("Your AI is shared with %1 people.").arg(emails.size());
        self->shareAiEmails_.clear();
    }
    emit self->shareAiChanged();
    emit self->changed();
}

void SharingScreenState::setInviteTicked(const QString& deviceId, bool ticked)
{
    for (auto& [id, on] : inviteSelection_) {
        // An unknown id or an unchanged tick falls through the loop without a signal. setDevices()
        // enters an id once, so the first match is enough.
        if (id == deviceId && on != ticked) {
            on = ticked;
            rebuildDeviceRows();
            emit changed();
            return;
        }
    }
}

QStringList SharingScreenState::selectedInviteDeviceIds() const
{
    // Ids come out in selection order, and doInvite() builds the device summary in the same order.
    QStringList ids;
    for (const auto& [id, on] : inviteSelection_) {
        if (on)
            ids << id;
    }
    return ids;
}

bool SharingScreenState::isValidEmail(const QString& text)
{
    // The whole text: "$" alone would also pass a trailing line break.
    static const QRegularExpression kSharingEmail(
        QRegularExpression::anchoredPattern(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s]+")));
    return kSharingEmail.match(text).hasMatch();
}

void SharingScreenState::invite()
{
    spawnGuarded(doInvite(QPointer(this)), QStringLiteral("sharing.invite"));
}

QCoro::Task<> SharingScreenState::inviteNow()
{
    return doInvite(QPointer(this));
}

QCoro::Task<> SharingScreenState::doInvite(QPointer<SharingScreenState> self)
{
    // busy_ is false while the code dialog is open, so the dialog pointer has to be tested as well
    // to keep a second invite from starting.
    if (!self || self->busy_ || self->confirmDialog_)
        co_return;
    // Address and ids are taken before the first wait; the request, the dialog and its text then
    // speak of the same share even if the form changes.
    const QString email = self->email_.trimmed();
    const QStringList ids = self->selectedInviteDeviceIds();
    if (email.isEmpty() || ids.isEmpty()) {
        self->error_ = QStringLiteral("Enter an email and select at least one device.");
        emit self->changed();
        co_return;
    }
    if (!isValidEmail(email)) {
        self->error_ = QStringLiteral("Enter a valid email address.");
        emit self->changed();
        co_return;
    }
    self->busy_ = true;
    self->error_.reset();
    self->info_.reset();
    emit self->changed();

    QStringList names;
    Json idList = Json::array();
    for (const QString& id : ids) {
        idList.push_back(id.toStdString());
        QString name;
        // A device without a name, or one missing from the list, is left out of the summary, but
        // its id is still sent.
        for (const DeviceItem& d : self->devices_) {
            if (d.deviceId == id) {
                name = d.deviceName;
                break;
            }
        }
        if (!name.isEmpty())
            names << name;
    }
    const QString summary = names.join(QStringLiteral(", "));
    ApiRequestOptions o;
    o.method = QStringLiteral("POST");
    o.body = Json{{"sharedEmail", email.toStdString()},
                  {"deviceIds", std::move(idList)},
                  {"deviceSummary", summary.toStdString()},
                  {"groupName", self->groupName_.trimmed().toStdString()}};

    std::optional<QString> failure;
    QString confirmationId;
    QString sentTo;
    try {
        const ApiResponse answer = co_await ApiClient::request(QStringLiteral("/Sharing/share/request-code"), o);
        const Json data = answer.dataOrEmpty();
        // Reads a field as text: missing, null or no object at all gives "", and a number such as
        // 42 gives "42".
        const auto textOf = [&](const char* key) {
            const auto it = data.is_object() ? data.find(key) : data.end();
            if (!data.is_object() || it == data.end() || it->is_null())
                return QString();
            return it->is_string() ? QString::fromStdString(it->get<std::string>())
                                   : QString::fromStdString(it->dump());
        };
        confirmationId = textOf("confirmationId");
        // Without an id there is nothing to confirm. The exception is caught just below, so this
        // case takes the same path as a refused request.
        if (confirmationId.isEmpty())
            throw ApiException(500, QStringLiteral("Could not start the share."));
        // Falls back step by step: "sentTo", then "channel", then the fixed words, so the dialog's
        // sentence has a place to name.
        sentTo = textOf("sentTo");
        if (sentTo.isEmpty())
            sentTo = textOf("channel");
        if (sentTo.isEmpty())
            sentTo = QStringLiteral("your device");
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // The message is shown even when the screen has gone. self is tested again at each step
    // because the calls between raise signals, and a listener may destroy the screen.
    if (failure) {
        if (self)
            self->error_ = *failure;
        MessageService::show(*failure);
        if (self)
            self->setBusy(false);
        if (self)
            emit self->changed();
        co_return;
    }
    if (!self)
        co_return;
    // The request is over and the page is free again; from here the dialog pointer is what holds
    // off another invite.
    self->setBusy(false);

    // As a child of the screen the dialog is destroyed with it, and its destructor then emits
    // finished(), so the wait below still ends.
    auto* dialog =
        new ShareConfirmDialogState(confirmationId, static_cast<int>(ids.size()), email, sentTo, summary, self.data());
    auto answered = std::make_shared<Completion>();
    // The answer lives outside the dialog, shared by the lambda and this coroutine, so neither
    // depends on how long the other lasts.
    auto result = std::make_shared<std::optional<bool>>();
    connect(dialog, &ShareConfirmDialogState::finished, dialog, [dialog, answered, result] {
        *result = dialog->result();
        answered->finish();
    });
    // Set before the signal, since the view reads the dialog from the screen when it hears of the
    // change.
    self->confirmDialog_ = dialog;
    emit self->confirmDialogChanged();
    co_await waitFor(answered);
    if (!self)
        co_return;
    if (self->confirmDialog_ == dialog) {
        self->confirmDialog_.clear();
        emit self->confirmDialogChanged();
    }
    // Deletion is put off to the event loop, as this code may be running inside the dialog's own
    // finished() signal.
    dialog->deleteLater();
    // Cancelled (false) and dismissed (none) both stop here; only true goes on.
    if (*result != true)
        co_return;  // the form stays as it was, for another try

    self->info_ = QStringLiteral("Shared");
    MessageService::show(QStringLiteral("Shared"));
    self->setEmail(QString());
    self->setGroupName(QString());
    // The entries stay and just lose their ticks; the rows are rebuilt to show it.
    for (auto& entry : self->inviteSelection_)
        entry.second = false;
    self->rebuildDeviceRows();
    emit self->changed();
    // The reload drops every edit not saved, the other people's included.
    co_await doLoad(self);
    if (!self)
        co_return;
    // Fetched after the share, so the figures can take it into account.
    co_await doUsage(self);
    if (self)
        self->setBusy(false);
}

void SharingScreenState::revokeAll(const QString& personKey)
{
    spawnGuarded(revokeAllNow(personKey), QStringLiteral("sharing.revoke"));
}

QCoro::Task<> SharingScreenState::revokeAllNow(QString personKey)
{
    // The person is looked up at once, not when the task runs, and handed on by value, so a list
    // replaced later does not matter.
    for (const SharedPerson& p : people_) {
        if (!personKey.isEmpty() && p.key() == personKey)
            return doRevoke(QPointer(this), p);
    }
    // An unknown or empty key yields a task that does nothing, so the caller can await the result
    // either way.
    return []() -> QCoro::Task<> { co_return; }();
}

QCoro::Task<> SharingScreenState::doRevoke(QPointer<SharingScreenState> self, SharedPerson person)
{
    if (!self || self->busy_)
        co_return;
    // A person the server lists by e-mail alone is named by that e-mail: an
    // empty user id would name nobody, or everybody.
    Json body;
    if (!person.sharedUserId.isEmpty())
        body = Json{{"sharedUserId", person.sharedUserId.toStdString()}};
    else if (!person.sharedEmail.trimmed().isEmpty())
        body = Json{{"sharedEmail", person.sharedEmail.trimmed().toStdString()}};
    else
        co_return;
    self->busy_ = true;
    self->error_.reset();
    self->info_.reset();
    emit self->changed();
    ApiRequestOptions o;
    o.method = QStringLiteral("DELETE");
    o.body = std::move(body);
    // The person to revoke is named in the body, so the DELETE has to be sent with one.
    o.deleteWithBody = true;
    std::exception_ptr failure;
    try {
        co_await ApiClient::request(QStringLiteral("/Sharing/share"), std::move(o));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // busy_ ends before the last signal, so the view finds the error and the freed buttons
    // together.
    if (failure) {
        self->error_ = sharingFailureText(failure);
        self->setBusy(false);
        emit self->changed();
        co_return;
    }
    self->info_ = QStringLiteral("Revoked all access");
    MessageService::show(QStringLiteral("Revoked all access"));
    emit self->changed();
    // The list is read again instead of edited here. busy_ stays set until that is done, so no
    // invite, revoke or save starts against the old list.
    co_await doLoad(self);
    if (self)
        self->setBusy(false);
}

// --- the people section --------------------------------------------------------------

QVariantList SharingScreenState::peopleSections() const
{
    QVariantList sections;
    for (const PeopleGroup& g : PersonEdits::peopleByLabel(people_)) {
        QVariantList cards;
        // The groups hold positions in people_, so they are valid only for the list they were made
        // from and are used up within this call.
        for (int i : g.people) {
            const SharedPerson& p = people_[i];
            cards.append(
                QVariantMap{{QStringLiteral("key"), p.key()},
                            {QStringLiteral("label"), p.sharedEmail.isEmpty() ? p.sharedUserId : p.sharedEmail},
                            {QStringLiteral("sharedUserId"), p.sharedUserId},
                            {QStringLiteral("sharedEmail"), p.sharedEmail}});
        }
        // "Ungrouped" is for display alone; label stays empty for people without a group.
        sections.append(
            QVariantMap{{QStringLiteral("label"), g.label},
                        {QStringLiteral("title"), g.label.isEmpty() ? QStringLiteral("Ungrouped") : g.label},
                        {QStringLiteral("people"), cards}});
    }
    return sections;
}

const SharedPerson* SharingScreenState::personByKey(const QString& personKey) const
{
    // An empty key matches nobody, even if a person without id and e-mail had one. The pointer
    // returned below leads into people_: it ends with the next change of the list, so coroutines
    // copy the person before they wait.
    if (personKey.isEmpty())
        return nullptr;
    for (const SharedPerson& p : people_) {
        if (p.key() == personKey)
            return &p;
    }
    return nullptr;
}

bool SharingScreenState::hasUnsavedPeople() const
{
    for (const SharedPerson& p : people_) {
        // A person without a saved entry is compared with an empty set.
        if (PersonEdits::personChanged(p.deviceIds, savedDeviceIds_.value(p.key())))
            return true;
    }
    return false;
}

bool SharingScreenState::isPersonOpen(const QString& personKey) const
{
    // A card not in the map counts as closed.
    return openPeople_.value(personKey, false);
}

void SharingScreenState::togglePersonOpen(const QString& personKey)
{
    if (personKey.isEmpty())
        return;
    // Opening a card touches no data, so only peopleChanged() is raised, not the wide changed().
    openPeople_ = PersonEdits::toggleUserOpen(std::move(openPeople_), personKey);
    ++peopleRevision_;
    emit peopleChanged();
}

namespace {

const DeviceItem* sharingPlugOf(const QList<DeviceItem>& devices, const QString& plugId)
{
    for (const DeviceItem& d : devices) {
        // The type is compared too, so another device with the same id is not taken for a plug.
        // The pointer is good until the list changes.
        if (d.type == u"extension" && d.deviceId == plugId)
            return &d;
    }
    return nullptr;
}

}  // namespace

int SharingScreenState::personRowState(const QString& personKey, const QString& kind, const QString& id,
                                       const QString& plugId) const
{
    // A row can outlive its person for a moment after a reload; it then reads as unticked.
    const SharedPerson* p = personByKey(personKey);
    if (!p)
        return static_cast<int>(TriState::Unticked);
    if (kind == u"plug") {
        const DeviceItem* plug = sharingPlugOf(devices_, plugId);
        return static_cast<int>(plug ? PersonEdits::personExtensionValue(p->deviceIds, *plug) : TriState::Unticked);
    }
    return static_cast<int>(p->deviceIds.contains(id) ? TriState::Ticked : TriState::Unticked);
}

void SharingScreenState::setPersonRow(const QString& personKey, const QString& kind, const QString& id,
                                      const QString& plugId, bool ticked)
{
    const SharedPerson* p = personByKey(personKey);
    if (!p)
        return;
    // Works on a copy; replacePersonDevices() decides whether anything changed. Nothing is sent
    // until savePerson().
    QStringList ids = p->deviceIds;
    if (kind == u"plug" || kind == u"socket") {
        const DeviceItem* plug = sharingPlugOf(devices_, plugId);
        // Without the plug its sockets are unknown, so the set is left as it is.
        if (!plug)
            return;
        ids = kind == u"plug" ? PersonEdits::setPersonExtensionSelection(std::move(ids), *plug, ticked)
                              : PersonEdits::togglePersonSocket(std::move(ids), *plug, id, ticked);
    } else {
        ids = PersonEdits::togglePersonDevice(std::move(ids), id, ticked);
    }
    replacePersonDevices(personKey, std::move(ids));
}

void SharingScreenState::replacePersonDevices(const QString& personKey, QStringList ids)
{
    for (SharedPerson& p : people_) {
        if (p.key() != personKey)
            continue;
        // An equal set ends the call, so a repeated tick raises no signal.
        if (p.deviceIds == ids)
            return;
        // A new person in the same place: what the edit started from stays as it was.
        p = p.copyWith(std::move(ids));
        // Only the current ids were replaced, so the rebuilt row shows as edited when they differ
        // from the saved set, and no longer once the edit is undone.
        rebuildPeopleRows();
        ++peopleRevision_;
        emit peopleChanged();
        return;
    }
}

bool SharingScreenState::personChanged(const QString& personKey) const
{
    const SharedPerson* p = personByKey(personKey);
    return p && PersonEdits::personChanged(p->deviceIds, savedDeviceIds_.value(personKey));
}

QVariantList SharingScreenState::sharedDeviceRefsFor(const QString& personKey) const
{
    QVariantList refs;
    const SharedPerson* p = personByKey(personKey);
    if (!p)
        return refs;
    // Works from the current ids of the person, edits not yet saved included.
    for (const AccessDeviceRef& r : PersonEdits::sharedDeviceRefsFor(*p, devices_))
        refs.append(QVariantMap{{QStringLiteral("deviceId"), r.deviceId},
                                {QStringLiteral("deviceName"), r.deviceName},
                                {QStringLiteral("level"), r.level}});
    return refs;
}

void SharingScreenState::savePerson(const QString& personKey)
{
    spawnGuarded(savePersonNow(personKey), QStringLiteral("sharing.savePerson"));
}

QCoro::Task<> SharingScreenState::savePersonNow(QString personKey)
{
    return doSavePerson(QPointer(this), std::move(personKey));
}

QCoro::Task<> SharingScreenState::doSavePerson(QPointer<SharingScreenState> self, QString personKey)
{
    if (!self || self->busy_)
        co_return;
    const SharedPerson* found = self->personByKey(personKey);
    if (!found)
        co_return;
    // Copied because an edit or a load during the request can replace the entry that found points
    // to. The copy is also the record of what was sent.
    const SharedPerson person = *found;
    // The person is named by the user id; one the server lists by e-mail
    // alone is named by that e-mail, as the revoke does: an empty id would
    // name nobody, or the wrong person.
    Json body = Json::object();
    if (!person.sharedUserId.isEmpty())
        body["sharedUserId"] = person.sharedUserId.toStdString();
    else if (!person.sharedEmail.trimmed().isEmpty())
        body["sharedEmail"] = person.sharedEmail.trimmed().toStdString();
    else
        co_return;
    // The whole set, devices the owner no longer has included: they are the
    // server's to keep or drop, not the page's.
    Json ids = Json::array();
    for (const QString& id : person.deviceIds)
        ids.push_back(id.toStdString());
    body["deviceIds"] = std::move(ids);

    self->busy_ = true;
    // Names the card being saved, while busy_ holds back the other actions.
    self->savingPerson_ = personKey;
    self->error_.reset();
    self->info_.reset();
    emit self->changed();
    ApiRequestOptions o;
    o.method = QStringLiteral("PUT");
    o.body = std::move(body);
    std::exception_ptr failure;
    try {
        co_await ApiClient::request(QStringLiteral("/Sharing/share"), std::move(o));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        // The edits stay, so the owner can try again.
        self->error_ = sharingFailureText(failure);
    } else {
        self->info_ = QStringLiteral("Updated access");
        // The set that was sent becomes the new base, not the one on screen: with a and b sent and
        // c ticked meanwhile, the person still differs from the base.
        self->savedDeviceIds_.insert(personKey, person.deviceIds);
        MessageService::show(QStringLiteral("Updated access"));
        // Must follow the new base, because the rows read "edited" from it.
        self->rebuildPeopleRows();
    }
    self->busy_ = false;
    self->savingPerson_.clear();
    emit self->changed();
}

QCoro::Task<std::optional<AccessDeviceRef>> SharingScreenState::pickOwnedDevice(QString title)
{
    return doPick(QPointer(this), std::move(title));
}

QCoro::Task<std::optional<AccessDeviceRef>> SharingScreenState::doPick(QPointer<SharingScreenState> self, QString title)
{
    if (!self)
        co_return std::nullopt;
    // Kept through the wait: the answer is matched against what was offered, whatever the device
    // list holds by then.
    QList<AccessDeviceRef> candidates;
    QVariantList rows;
    for (const DeviceItem& d : self->ownedDevices()) {
        if (d.deviceId.isEmpty())
            continue;
        candidates.append(AccessDeviceRef{d.deviceId, d.deviceName, QStringLiteral("control")});
        rows.append(QVariantMap{{QStringLiteral("deviceId"), d.deviceId},
                                {QStringLiteral("deviceName"), d.deviceName},
                                {QStringLiteral("type"), d.type}});
    }
    // Nothing to ask about, so the user is told and the caller gets none.
    if (candidates.isEmpty()) {
        MessageService::show(QStringLiteral("You do not own any devices to use here."));
        co_return std::nullopt;
    }
    // With a single device the question is skipped and that device is the answer.
    if (candidates.size() == 1)
        co_return candidates.first();
    // One question at a time: the sheet is modal, so a second one is a slip.
    if (self->pick_)
        co_return std::nullopt;
    // Shared between the screen and this coroutine, so the answer can still be read after
    // finishDevicePick() has emptied pick_.
    auto pick = std::make_shared<SharingDevicePick>();
    // In place before the signal, so a view that answers right away finds the question open.
    self->pick_ = pick;
    emit self->devicePickRequested(title, rows);
    co_await waitFor(pick->done);
    if (!self)
        co_return std::nullopt;
    if (self->pick_ == pick)
        self->pick_.reset();
    // An empty id (dismissed) or one that was not offered gives none.
    for (const AccessDeviceRef& r : candidates) {
        if (!pick->deviceId.isEmpty() && r.deviceId == pick->deviceId)
            co_return r;
    }
    co_return std::nullopt;
}

void SharingScreenState::finishDevicePick(const QString& deviceId)
{
    if (!pick_)
        return;
    // The question is taken off the screen before it is completed. Finishing may resume the
    // waiting coroutine at once, and a further question from there must find the place free; a
    // second answer to this one returns above.
    const std::shared_ptr<SharingDevicePick> pick = std::exchange(pick_, nullptr);
    pick->deviceId = deviceId;
    pick->done->finish();
}

void SharingScreenState::startEmergencyForPerson(const QString& personKey)
{
    spawnGuarded(startEmergencyNow(personKey), QStringLiteral("sharing.emergency"));
}

void SharingScreenState::startTransferForPerson(const QString& personKey)
{
    spawnGuarded(startTransferNow(personKey), QStringLiteral("sharing.transfer"));
}

QCoro::Task<> SharingScreenState::startEmergencyNow(QString personKey)
{
    // The flag selects the sheet: true for emergency access, false for the transfer in
    // startTransferNow().
    return doPersonSheet(QPointer(this), std::move(personKey), true);
}

QCoro::Task<> SharingScreenState::startTransferNow(QString personKey)
{
    return doPersonSheet(QPointer(this), std::move(personKey), false);
}

QCoro::Task<> SharingScreenState::doPersonSheet(QPointer<SharingScreenState> self, QString personKey, bool emergency)
{
    if (!self)
        co_return;
    const SharedPerson* found = self->personByKey(personKey);
    if (!found)
        co_return;
    // Copied before the question, which can stay open while a reload replaces the people.
    const SharedPerson person = *found;
    const std::optional<AccessDeviceRef> device = co_await doPick(
        self,
        emergency ? QStringLiteral("Emergency access to which device?") : QStringLiteral("Transfer which device?"));
    if (!device || !self)
        co_return;
    // Nothing is sent to the server here; the view opens the sheet with the chosen device and the
    // person's e-mail and id.
    if (emergency)
        emit self->emergencySheetRequested(device->deviceId, device->deviceName, person.sharedEmail,
                                           person.sharedUserId);
    else
        emit self->transferSheetRequested(device->deviceId, device->deviceName, person.sharedEmail,
                                          person.sharedUserId);
}

}  // namespace casoru
