/*
 * Drives the connections screen: three connection lists, a people search, suggested accounts, the
 * search-visibility switch, cameras with their notification recipients, and a dialog that shares
 * cameras with one person. Entry points spawn a coroutine, while their Now variants hand its task
 * to the caller. The coroutines reach the screen through a QPointer and test it before using it
 * again after an await. Rows exist as typed data for later actions and as maps in a model, and
 * both are replaced together so that row numbers agree. busy_ lets one connection or sharing
 * change run at a time.
 */
#include "app/features/connections/presentation/connections_screen_state.h"

#include <QHash>

#include <memory>

#include "app/core/debug_print.h"
#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/features/connections/data/camera_sharing_api.h"
#include "app/observability/message_service.h"
#include "app/services/cameras/cameras_service.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/connection_notification_service.h"
#include "app/shared/services/user_service.h"
#include "app/shared/utils/completion.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// The index is also the index into lists_ and models_. The words serve both as request argument
// and as key in the cached record, so changing one makes the records already cached unreadable
// under the new name.
const char* const kListTypes[3] = {"connected", "outgoing", "incoming"};

QString loadFailureText()
{
    return QStringLiteral("Unable to load connections. Please check your connection and try again.");
}

// The maps built further down use these same names as keys, so a new column has to be added in
// both places.
const QStringList kConnectionRoles{QStringLiteral("row"), QStringLiteral("connectionId"), QStringLiteral("name"),
                                   QStringLiteral("initial"), QStringLiteral("subtitle")};
const QStringList kResultRoles{QStringLiteral("row"),       QStringLiteral("name"),    QStringLiteral("initial"),
                               QStringLiteral("handle"),    QStringLiteral("email"),   QStringLiteral("phone"),
                               QStringLiteral("relation"),  QStringLiteral("actions"), QStringLiteral("hasEmail"),
                               QStringLiteral("pictureUrl")};
const QStringList kSuggestionRoles{QStringLiteral("row"), QStringLiteral("userId"), QStringLiteral("line")};
const QStringList kAiCameraRoles{QStringLiteral("row"),   QStringLiteral("cameraId"), QStringLiteral("name"),
                                 QStringLiteral("local"), QStringLiteral("subtitle"), QStringLiteral("recipients")};
const QStringList kShareRoles{QStringLiteral("row"),       QStringLiteral("cameraId"), QStringLiteral("name"),
                              QStringLiteral("typeLabel"), QStringLiteral("local"),    QStringLiteral("ticked")};

// "anna" gives "A"; an empty name gives "U".
QString initialOf(const QString& name)
{
    const QString first = name.left(1).toUpper();
    return first.isEmpty() ? QStringLiteral("U") : first;
}

// Trimmed and lower-cased, so that one address compares equal however it was typed. An absent
// address becomes "", which the callers treat as unknown and never match on.
QString normalisedEmail(const std::optional<QString>& email)
{
    return email.value_or(QString()).trimmed().toLower();
}

// Rethrows the stored exception because its type cannot be asked of the pointer directly.
// ApiException supplies its own text, anything else goes to describeException(). The pointer must
// not be null.
QString connectionsFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (...) {
    }
    return describeException(failure);
}

// What one load gathers while its requests run beside each other; the
// requests write here even after the load stopped waiting for them.
struct LoadRun {
    // One slot per entry of kListTypes. A slot stays unset when its request failed, and listFailed
    // is then true.
    std::optional<QList<ConnectionListItem>> lists[3];
    // Counts finished requests, whether they succeeded or not; the one that brings it to zero
    // finishes listsDone.
    int listsLeft = 3;
    bool listFailed = false;
    std::optional<bool> visibility;
    bool visibilityFailed = false;
    std::shared_ptr<Completion> listsDone = std::make_shared<Completion>();
    std::shared_ptr<Completion> visibilityDone = std::make_shared<Completion>();
};

// Catches every exception itself so that the countdown is reached whatever the request did. If one
// escaped, the waiting load would sit out its whole time limit instead of learning of the failure
// at once.
QCoro::Task<> fetchList(std::shared_ptr<LoadRun> run, int index)
{
    std::optional<QList<ConnectionListItem>> rows;
    try {
        rows = co_await ConnectionsApi::list(QString::fromLatin1(kListTypes[index]));
    } catch (...) {
        rows.reset();
    }
    if (rows)
        run->lists[index] = std::move(rows);
    else
        run->listFailed = true;
    // With three requests the count goes 2, 1, 0, and only the last one finishes the wait. The
    // counter is a plain int, so the replies have to resume on one thread.
    if (--run->listsLeft == 0)
        run->listsDone->finish();
}

QCoro::Task<> fetchVisibility(std::shared_ptr<LoadRun> run, QString userId)
{
    std::optional<bool> value;
    try {
        value = co_await SettingsService::getAllowSearch(userId);
    } catch (...) {
        value.reset();
    }
    // Having no value counts as a failure, whatever the reason. finish() is called in both cases,
    // because the load waits for it without a time limit.
    run->visibility = value;
    run->visibilityFailed = !value.has_value();
    run->visibilityDone->finish();
}

// A missing key or a value that is no array gives an empty list, and entries that are no objects
// are skipped. fromJson() can still throw on a bad row, which restoreCache() catches.
QList<ConnectionListItem> cachedList(const Json& record, const char* key)
{
    QList<ConnectionListItem> rows;
    const auto it = record.find(key);
    if (it == record.end() || !it->is_array())
        return rows;
    for (const Json& row : *it) {
        if (row.is_object())
            rows.append(ConnectionListItem::fromJson(row));
    }
    return rows;
}

}  // namespace

// The models get this object as their parent, which deletes them with it; that is why the
// destructor has nothing to do.
ConnectionsScreenState::ConnectionsScreenState(QObject* parent)
    : QObject(parent),
      models_{new RowListModel(kConnectionRoles, {}, this), new RowListModel(kConnectionRoles, {}, this),
              new RowListModel(kConnectionRoles, {}, this)},
      results_(new RowListModel(kResultRoles, {}, this)),
      suggestions_(new RowListModel(kSuggestionRoles, QStringLiteral("userId"), this)),
      aiCameras_(new RowListModel(kAiCameraRoles, {}, this)),
      shareCameras_(new RowListModel(kShareRoles, {}, this))
{
    // newRequestEvent() reads the service's flag directly and keeps no copy, so the service's
    // signal is passed on as this object's own. With this as the receiver, the connection ends
    // when the screen is destroyed.
    connect(&ConnectionNotificationService::instance(), &ConnectionNotificationService::hasNewConnectionEventChanged,
            this, &ConnectionsScreenState::newRequestEventChanged);
}

ConnectionsScreenState::~ConnectionsScreenState() = default;

// The order of the lists is fixed throughout: 0 connected, 1 outgoing, 2 incoming.
QObject* ConnectionsScreenState::connectedModel() const
{
    return models_[0];
}
QObject* ConnectionsScreenState::outgoingModel() const
{
    return models_[1];
}
QObject* ConnectionsScreenState::incomingModel() const
{
    return models_[2];
}
QObject* ConnectionsScreenState::resultsModel() const
{
    return results_;
}
QObject* ConnectionsScreenState::suggestionsModel() const
{
    return suggestions_;
}
QObject* ConnectionsScreenState::aiCamerasModel() const
{
    return aiCameras_;
}
QObject* ConnectionsScreenState::shareCamerasModel() const
{
    return shareCameras_;
}

// QML calls this after the initial property values are set, so autoLoad_ already holds what the
// page asked for. The two loads run beside each other and have separate loading flags.
void ConnectionsScreenState::componentComplete()
{
    if (!autoLoad_)
        return;
    load();
    loadAIConnections();
}

// True only while there is nothing to show yet. Once cached or earlier rows are in, a reload
// leaves them on screen without a spinner.
bool ConnectionsScreenState::showSpinner() const
{
    return loading_ && lists_[0].isEmpty() && lists_[1].isEmpty() && lists_[2].isEmpty();
}

bool ConnectionsScreenState::newRequestEvent() const
{
    return ConnectionNotificationService::instance().hasNewConnectionEvent();
}

// Accepts 0 to 3, one more than there are connection lists, so a tab number must not be used as an
// index into lists_ without a check. Other numbers are ignored.
void ConnectionsScreenState::setCurrentTab(int tab)
{
    if (tab < 0 || tab > 3 || tab == currentTab_)
        return;
    currentTab_ = tab;
    emit tabChanged();
    // Opening this tab counts as having seen the requests. Because of the return above, choosing
    // the tab that is already open does not mark them again.
    if (tab == kForMeTab)
        ConnectionNotificationService::instance().markRequestsViewed();
}

// Both signals go out because busy_ holds back the connection actions and the saving of shares
// alike.
void ConnectionsScreenState::setBusy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    emit changed();
    emit shareChanged();
}

// --- rows ------------------------------------------------------------------------

void ConnectionsScreenState::setList(int tab, QList<ConnectionListItem> rows)
{
    // Stored before the rows are built, so that each "row" number is an index into the list
    // removeNow(), acceptNow() and shareNow() look it up in.
    lists_[tab] = std::move(rows);
    QList<QVariantMap> shown;
    for (int i = 0; i < lists_[tab].size(); ++i) {
        const ConnectionListItem& c = lists_[tab][i];
        const QString name = c.user.displayName();
        const QString email = c.user.email.value_or(QString());
        // An empty status reads as "Connected". The subtitle is the email and the status with a
        // dot between them, or the status alone when there is no email.
        const QString status = c.status.isEmpty() ? QStringLiteral("Connected") : c.status;
        shown.append(QVariantMap{
            {QStringLiteral("row"), i},
            {QStringLiteral("connectionId"), c.connectionId},
            {QStringLiteral("name"), name},
            {QStringLiteral("initial"), initialOf(name)},
            {QStringLiteral("subtitle"), email.isEmpty() ? status : email + QStringLiteral(" \u00b7 ") + status}});
    }
    models_[tab]->setRows(std::move(shown));
}

// Keeps the hits for hitActionNow() and works out which action each row may offer.
void ConnectionsScreenState::setHits(QList<ConnectionSearchResult> hits)
{
    hits_ = std::move(hits);
    QList<QVariantMap> shown;
    for (int i = 0; i < hits_.size(); ++i) {
        const ConnectionSearchResult& h = hits_[i];
        const QString name = h.displayName();
        const QString handle = h.atHandle().value_or(QString());
        const QString status = h.status.value_or(QString());
        const bool linked = !h.connectionId.value_or(QString()).isEmpty();
        // A hit with no status, or one not named below, can be asked to connect. The three named
        // statuses act on an existing connection and need its id: "Incoming" with an id gives
        // "acceptDecline", without one it gives "" and the row offers nothing.
        QString actions = QStringLiteral("connect");
        if (status == QLatin1String("Connected"))
            actions = linked ? QStringLiteral("remove") : QString();
        else if (status == QLatin1String("Incoming"))
            actions = linked ? QStringLiteral("acceptDecline") : QString();
        else if (status == QLatin1String("Outgoing"))
            actions = linked ? QStringLiteral("cancel") : QString();
        // The handle is left blank when the display name is already the same text, so that it does
        // not appear twice.
        shown.append(QVariantMap{
            {QStringLiteral("row"), i},
            {QStringLiteral("name"), name},
            {QStringLiteral("initial"), initialOf(name)},
            {QStringLiteral("handle"), handle == name ? QString() : handle},
            {QStringLiteral("email"), h.email.value_or(QString())},
            {QStringLiteral("phone"), h.phone.value_or(QString())},
            {QStringLiteral("relation"), QStringLiteral("\u2022 ") + (h.status ? *h.status : QStringLiteral("None"))},
            {QStringLiteral("actions"), actions},
            {QStringLiteral("hasEmail"), !h.email.value_or(QString()).isEmpty()},
            {QStringLiteral("pictureUrl"), h.pictureUrl.value_or(QString())}});
    }
    results_->setRows(std::move(shown));
}

// Replaces the accounts and their rows together, since dismissSuggestion() and
// connectSuggestionNow() look a row up in suggested_.
void ConnectionsScreenState::setSuggestions(QList<SavedAccount> accounts)
{
    suggested_ = std::move(accounts);
    QList<QVariantMap> shown;
    for (int i = 0; i < suggested_.size(); ++i) {
        shown.append(QVariantMap{{QStringLiteral("row"), i},
                                 {QStringLiteral("userId"), suggested_[i].userId},
                                 {QStringLiteral("line"),
                                  QStringLiteral("Connect to ") + suggested_[i].label() +
                                      QStringLiteral(" to share devices between your accounts.")}});
    }
    suggestions_->setRows(std::move(shown));
}

// --- loading ---------------------------------------------------------------------

void ConnectionsScreenState::load()
{
    // The load may outlast the screen, so it is given a QPointer that turns null rather than a
    // plain this.
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("connections.load"));
}

// The same work as load(), but the caller receives the task, can await its end and sees an
// exception that escapes it.
QCoro::Task<> ConnectionsScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

// Accepts a boolean as it is and anything else by its lower-case text. The string "Yes" and the
// number 1 give true, "off" and 0 give false. Null, a missing value and other text, such as "2",
// give no value, so the caller can keep what it has.
std::optional<bool> ConnectionsScreenState::parseBoolCached(const Json* value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_boolean())
        return value->get<bool>();
    const QString text =
        (value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString::fromStdString(value->dump()))
            .toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes") ||
        text == QLatin1String("on"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no") ||
        text == QLatin1String("off"))
        return false;
    return std::nullopt;
}

// Shows the lists of the last successful load while the new requests are still to be made.
// Everything is parsed into locals first and applied only if the whole record could be read, so a
// damaged record cannot change one list and leave the others.
QCoro::Task<> ConnectionsScreenState::restoreCache(QPointer<ConnectionsScreenState> self, QString userId)
{
    if (userId.isEmpty())
        co_return;
    std::optional<Json> record;
    try {
        record = co_await AppDataCache::instance().readJson(QString::fromLatin1(kCachePrefix) + userId);
    } catch (...) {
        record.reset();  // unreadable text counts as no record; the next load overwrites it
    }
    if (!record)
        co_return;
    QList<ConnectionListItem> restored[3];
    std::optional<bool> allowSearch;
    bool readable = true;
    try {
        for (int i = 0; i < 3; ++i)
            restored[i] = cachedList(*record, kListTypes[i]);
        const auto it = record->find("allowSearch");
        allowSearch = parseBoolCached(it == record->end() ? nullptr : &*it);
    } catch (...) {
        readable = false;  // a row whose user is not an object: the record counts as absent
    }
    if (!self || !readable)
        co_return;
    for (int i = 0; i < 3; ++i) {
        // An empty list is passed over, so that on a reload the record does not wipe rows already
        // on screen.
        if (!restored[i].isEmpty())
            self->setList(i, std::move(restored[i]));
    }
    // An unreadable or missing flag leaves the current setting as it is.
    if (allowSearch)
        self->allowSearch_ = *allowSearch;
    emit self->changed();
}

// Has to mirror what restoreCache() reads: one array under each name in kListTypes, and
// "allowSearch".
Json ConnectionsScreenState::cacheRecord() const
{
    Json record = Json::object();
    for (int i = 0; i < 3; ++i) {
        Json rows = Json::array();
        for (const ConnectionListItem& c : lists_[i])
            rows.push_back(c.toJson());
        record[kListTypes[i]] = std::move(rows);
    }
    record["allowSearch"] = allowSearch_;
    return record;
}

// Key and record are taken by value because they must live in the coroutine across the await,
// after the load that started it has moved on.
QCoro::Task<> ConnectionsScreenState::writeCache(QString key, Json record)
{
    try {
        co_await AppDataCache::instance().writeJson(std::move(key), std::move(record));
    } catch (...) {
        // The record only paints the next visit early; the next load writes it again.
    }
}

// Runs in steps: session, cached record, then the three lists and the visibility flag side by
// side, and the suggestions last. New data is applied only when all lists and the flag have
// arrived, so a failed load leaves the earlier or cached rows in place and adds the error text.
QCoro::Task<> ConnectionsScreenState::doLoad(QPointer<ConnectionsScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->errorText_.clear();
    emit self->changed();

    std::optional<QString> userId;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        userId = session.userId.value_or(QString());
    } catch (...) {
        userId.reset();
    }
    if (!self)
        co_return;
    // Only a session that could not be read counts as failed. A session without a user id gives
    // "": the lists are still requested, but the cache and the visibility flag are left alone, as
    // both belong to a user.
    bool failed = !userId.has_value();
    if (!failed) {
        // Finished before the requests start. The other way round, old cached rows could replace
        // fresh ones.
        co_await restoreCache(self, *userId);
        if (!self)
            co_return;

        auto run = std::make_shared<LoadRun>();
        for (int i = 0; i < 3; ++i)
            spawnGuarded(fetchList(run, i), QStringLiteral("connections.list"));
        // Without a user there is no flag to ask for, so its completion is finished at once;
        // otherwise the wait for it below would not end.
        if (!userId->isEmpty())
            spawnGuarded(fetchVisibility(run, *userId), QStringLiteral("connections.visibility"));
        else
            run->visibilityDone->finish();
        // When the limit passes first, the load counts as failed even if the replies come a moment
        // later; they then write into a run that is no longer read.
        const bool inTime = co_await waitFor(run->listsDone, kLoadLimitMs);
        failed = !inTime || run->listFailed;
        // The flag is waited for only when the lists are in, since a load whose lists failed is
        // lost already.
        if (!failed) {
            co_await waitFor(run->visibilityDone);
            failed = run->visibilityFailed;
        }
        if (!self)
            co_return;
        if (!failed) {
            // Every slot holds a value here: listsDone was finished in time and no list failed.
            for (int i = 0; i < 3; ++i)
                self->setList(i, std::move(*run->lists[i]));
            if (!userId->isEmpty()) {
                // Taken over only after a successful load, and used by doToggle() to know whose
                // setting to change.
                self->userId_ = *userId;
                if (run->visibility)
                    self->allowSearch_ = *run->visibility;
            }
            emit self->changed();
            ConnectionNotificationService::instance().syncIncomingCount(self->incomingCount());
            // cacheRecord() is evaluated now, so the record holds exactly this load's data even if
            // the lists change during the write. The write is spawned, not awaited, and so does
            // not hold up the screen.
            if (!userId->isEmpty())
                spawnGuarded(writeCache(QString::fromLatin1(kCachePrefix) + *userId, self->cacheRecord()),
                             QStringLiteral("connections.cache"));
            // Comes after the lists are set, because it filters by the emails in them. loading_
            // stays true until it is done.
            co_await refreshSuggestions(self);
            if (!self)
                co_return;
        }
    }
    // One text for every way to fail: session, time limit, a list or the flag.
    if (failed)
        self->errorText_ = loadFailureText();
    self->loading_ = false;
    emit self->changed();
}

// Offers the saved accounts that could still be connected. An account is left out when it is the
// active one, has no email, appears in one of the three lists or was dismissed. Of four accounts,
// one active, one already invited, one without an email and one unknown, only the last is offered.
QCoro::Task<> ConnectionsScreenState::refreshSuggestions(QPointer<ConnectionsScreenState> self)
{
    std::optional<QList<SavedAccount>> accounts;
    std::optional<QString> activeId;
    try {
        accounts = co_await AccountStore::listAccounts();
        activeId = co_await AccountStore::getActiveUserId();
    } catch (...) {
        accounts.reset();  // suggestions stay as they were
    }
    if (!self || !accounts)
        co_return;
    // All three lists count, so a person with a request still open in either direction is not
    // suggested again.
    QSet<QString> known;
    for (const QList<ConnectionListItem>& list : self->lists_) {
        for (const ConnectionListItem& c : list) {
            const QString email = normalisedEmail(c.user.email);
            if (!email.isEmpty())
                known.insert(email);
        }
    }
    QList<SavedAccount> offered;
    for (const SavedAccount& a : *accounts) {
        const QString email = normalisedEmail(a.email);
        // If no active id is known, no account is left out on this ground.
        if (activeId && a.userId == *activeId)
            continue;
        if (email.isEmpty() || known.contains(email) || self->dismissed_.contains(email))
            continue;
        offered.append(a);
    }
    self->setSuggestions(std::move(offered));
}

// Records the email, not the user id, because refreshSuggestions() checks dismissed_ by the
// normalised email. Without that entry the next load would bring the row back.
void ConnectionsScreenState::dismissSuggestion(int row)
{
    if (row < 0 || row >= suggested_.size())
        return;
    const SavedAccount account = suggested_[row];
    dismissed_.insert(normalisedEmail(account.email));
    QList<SavedAccount> left = suggested_;
    left.removeIf([&](const SavedAccount& a) { return a.userId == account.userId; });
    setSuggestions(std::move(left));
}

void ConnectionsScreenState::connectSuggestion(int row)
{
    spawnGuarded(connectSuggestionNow(row), QStringLiteral("connections.connectAccount"));
}

// Not a coroutine itself: the row is checked and turned into an email before anything can suspend,
// while the row number still fits the list. A refused call returns a task that has already
// finished, so the caller can await the result in either case. removeNow(), acceptNow(),
// hitActionNow(), shareNow() and saveShareNow() are built the same way.
QCoro::Task<> ConnectionsScreenState::connectSuggestionNow(int row)
{
    if (row < 0 || row >= suggested_.size() || busy_)
        return []() -> QCoro::Task<> { co_return; }();
    const SavedAccount account = suggested_[row];
    const QString email = account.email.trimmed();
    if (email.isEmpty())
        return []() -> QCoro::Task<> { co_return; }();
    // The row disappears at once, before the request is answered, so that it cannot be pressed
    // twice. The email is not put into dismissed_, which is what allows a later load to offer the
    // account again.
    QList<SavedAccount> left = suggested_;
    left.removeIf([&](const SavedAccount& a) { return a.userId == account.userId; });
    setSuggestions(std::move(left));
    return doConnectSuggestion(QPointer(this), email);
}

QCoro::Task<> ConnectionsScreenState::doConnectSuggestion(QPointer<ConnectionsScreenState> self, QString email)
{
    co_await runAction(self, Action::request, email);
    // Whatever the request did: a suggestion whose request failed comes back.
    co_await doLoad(self);
}

// --- visibility --------------------------------------------------------------------

void ConnectionsScreenState::toggleAllowSearch(bool value)
{
    spawnGuarded(doToggle(QPointer(this), value), QStringLiteral("connections.visibility"));
}

QCoro::Task<> ConnectionsScreenState::toggleAllowSearchNow(bool value)
{
    return doToggle(QPointer(this), value);
}

// Shows the new setting at once and takes it back if it could not be saved.
QCoro::Task<> ConnectionsScreenState::doToggle(QPointer<ConnectionsScreenState> self, bool value)
{
    if (!self || !self->switchEnabled())
        co_return;
    // Copied because a load may replace userId_ during the await. The dereference relies on
    // switchEnabled() being true only while a user id is set.
    const QString userId = *self->userId_;
    self->allowSearch_ = value;
    self->visibilityUpdating_ = true;
    emit self->changed();
    bool saved = true;
    try {
        co_await SettingsService::setAllowSearch(userId, value);
    } catch (...) {
        saved = false;
    }
    // Shown before self is tested, so the user learns the outcome even after leaving the screen.
    MessageService::show(saved ? QStringLiteral("Visibility updated") : QStringLiteral("Failed to update visibility"));
    if (!self)
        co_return;
    // The value before is taken to be the opposite of the one asked for: a refused change to false
    // goes back to true.
    if (!saved)
        self->allowSearch_ = !value;
    self->visibilityUpdating_ = false;
    emit self->changed();
}

// --- search ------------------------------------------------------------------------

void ConnectionsScreenState::setSearchText(const QString& text)
{
    if (text == searchText_)
        return;
    searchText_ = text;
    // Emptying the field after a search also drops its hits, and blanks alone count as empty. Any
    // other edit leaves the old hits until the next search.
    if (searchText_.trimmed().isEmpty() && searched_) {
        searched_ = false;
        setHits({});
    }
    emit searchChanged();
}

QString ConnectionsScreenState::searchLabel() const
{
    return searching_ ? QStringLiteral("Searching\u2026") : QStringLiteral("Search");
}

void ConnectionsScreenState::search()
{
    if (canSearch())
        submitSearch();
}

// Asks only for text that is not blank, without the canSearch() test that search() makes first.
void ConnectionsScreenState::submitSearch()
{
    const QString text = searchText_.trimmed();
    if (!text.isEmpty())
        spawnGuarded(doSearch(QPointer(this), text), QStringLiteral("connections.search"));
}

QCoro::Task<> ConnectionsScreenState::searchNow()
{
    return doSearch(QPointer(this), searchText_.trimmed());
}

// The optional keeps a failed search apart from one without matches: after a failure the earlier
// hits stay, while an empty answer clears them.
QCoro::Task<> ConnectionsScreenState::doSearch(QPointer<ConnectionsScreenState> self, QString text)
{
    if (!self || text.isEmpty())
        co_return;
    self->searching_ = true;
    self->searched_ = true;
    emit self->searchChanged();
    std::optional<QList<ConnectionSearchResult>> hits;
    try {
        hits = co_await ConnectionsApi::search(text);
    } catch (...) {
        hits.reset();
    }
    if (!hits)
        MessageService::show(QStringLiteral("Search failed"));
    if (!self)
        co_return;
    if (hits)
        self->setHits(std::move(*hits));
    self->searching_ = false;
    emit self->searchChanged();
}

// --- connection actions --------------------------------------------------------------

QCoro::Task<> ConnectionsScreenState::runAction(QPointer<ConnectionsScreenState> self, Action action, QString argument)
{
    // An action asked for while another runs is dropped, not queued.
    if (!self || self->busy_)
        co_return;
    QString success, failure;
    switch (action) {
    case Action::remove:
        success = QStringLiteral("Connection removed");
        failure = QStringLiteral("Failed to remove connection");
        break;
    case Action::accept:
        success = QStringLiteral("Request accepted");
        failure = QStringLiteral("Failed to accept request");
        break;
    case Action::request:
        success = QStringLiteral("Request sent");
        failure = QStringLiteral("Failed to send request");
        break;
    }
    // Stays set through the reload and the repeated search below, so that no further action starts
    // while the rows are being replaced.
    self->setBusy(true);
    bool done = true;
    try {
        switch (action) {
        case Action::remove: co_await ConnectionsApi::remove(argument); break;
        case Action::accept: co_await ConnectionsApi::accept(argument); break;
        case Action::request: co_await ConnectionsApi::request(argument); break;
        }
    } catch (...) {
        done = false;
    }
    // Reported as soon as the action itself is decided, without waiting for the reload, and also
    // when the screen is gone.
    MessageService::show(done ? success : failure);
    if (done && self) {
        // Only a success changes anything worth loading again. The hits carry a status and actions
        // too, so a search whose text is still there is repeated. self is tested again because the
        // reload suspends.
        co_await doLoad(self);
        if (self && !self->searchText_.trimmed().isEmpty())
            co_await doSearch(self, self->searchText_.trimmed());
    }
    if (self)
        self->setBusy(false);
}

void ConnectionsScreenState::removeAt(int tab, int row)
{
    spawnGuarded(removeNow(tab, row), QStringLiteral("connections.remove"));
}

// Serves all three lists with the same call, so an open request in either direction is taken away
// just like an existing connection. A tab or row out of range, or an entry without a connection
// id, does nothing.
QCoro::Task<> ConnectionsScreenState::removeNow(int tab, int row)
{
    QString id;
    if (tab >= 0 && tab < 3 && row >= 0 && row < lists_[tab].size())
        id = lists_[tab][row].connectionId;
    if (id.isEmpty())
        return []() -> QCoro::Task<> { co_return; }();
    return runAction(QPointer(this), Action::remove, id);
}

void ConnectionsScreenState::acceptAt(int row)
{
    spawnGuarded(acceptNow(row), QStringLiteral("connections.accept"));
}

// Looks in the incoming list only, since no other kind of entry can be accepted.
QCoro::Task<> ConnectionsScreenState::acceptNow(int row)
{
    QString id;
    if (row >= 0 && row < lists_[2].size())
        id = lists_[2][row].connectionId;
    if (id.isEmpty())
        return []() -> QCoro::Task<> { co_return; }();
    return runAction(QPointer(this), Action::accept, id);
}

void ConnectionsScreenState::hitAction(int row, const QString& action)
{
    spawnGuarded(hitActionNow(row, action), QStringLiteral("connections.hit"));
}

// Checks the action against the hit's status once more instead of relying on the button shown. It
// takes "connect", "accept" and "remove", which are not the names setHits() puts in "actions":
// passing "cancel" or "acceptDecline" on unchanged does nothing.
QCoro::Task<> ConnectionsScreenState::hitActionNow(int row, QString action)
{
    if (row < 0 || row >= hits_.size())
        return []() -> QCoro::Task<> { co_return; }();
    const ConnectionSearchResult& hit = hits_[row];
    const QString id = hit.connectionId.value_or(QString());
    const QString status = hit.status.value_or(QString());
    const bool named = status == QLatin1String("Connected") || status == QLatin1String("Incoming") ||
        status == QLatin1String("Outgoing");
    // A new request goes out by email, as there is no connection id to use yet. A hit without an
    // email cannot be asked.
    if (action == QLatin1String("connect") && !named) {
        const QString email = hit.email.value_or(QString());
        if (email.trimmed().isEmpty())
            return []() -> QCoro::Task<> { co_return; }();
        return runAction(QPointer(this), Action::request, email);
    }
    if (!named || id.isEmpty())
        return []() -> QCoro::Task<> { co_return; }();
    if (action == QLatin1String("accept") && status == QLatin1String("Incoming"))
        return runAction(QPointer(this), Action::accept, id);
    // Allowed for all three statuses, so it also withdraws an outgoing request and turns down an
    // incoming one.
    if (action == QLatin1String("remove"))
        return runAction(QPointer(this), Action::remove, id);
    return []() -> QCoro::Task<> { co_return; }();
}

// --- camera data ---------------------------------------------------------------------

void ConnectionsScreenState::loadAIConnections()
{
    spawnGuarded(doLoadCameras(QPointer(this)), QStringLiteral("connections.cameras"));
}

QCoro::Task<> ConnectionsScreenState::loadAIConnectionsNow()
{
    return doLoadCameras(QPointer(this));
}

// Reads the cameras and their notification recipients and replaces both members together or not at
// all, because rebuildAiCameras() matches one against the other.
QCoro::Task<> ConnectionsScreenState::doLoadCameras(QPointer<ConnectionsScreenState> self)
{
    if (!self)
        co_return;
    self->cameraLoading_ = true;
    emit self->camerasChanged();
    QString userId;
    std::optional<QList<CameraItem>> cameras;
    NotificationUsersByCamera recipients;
    std::exception_ptr failure;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        userId = session.userId.value_or(QString());
        // Without a user nothing is fetched and cameras stays unset, so the earlier ones remain
        // and no failure is noted.
        if (!userId.isEmpty()) {
            recipients = AIConfigStorage::loadNotificationUsers();
            cameras = co_await CamerasService::list(userId);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure goes to the debug print alone; the screen keeps the cameras it had.
    if (failure)
        debugPrint(QStringLiteral("[ConnectionsScreen] Failed to load AI connections: ") +
                   connectionsFailureText(failure));
    else if (cameras)
        debugPrint(
            QStringLiteral("[ConnectionsScreen] Loaded %1 cameras (including local cameras)").arg(cameras->size()));
    if (!self)
        co_return;
    if (cameras) {
        self->recipients_ = std::move(recipients);
        self->cameras_ = std::move(*cameras);
        self->rebuildAiCameras();
    }
    self->cameraLoading_ = false;
    emit self->camerasChanged();
}

// Builds one row for each camera that has recipients; a camera without any gets no row. Recipients
// whose camera is not in the list are still shown, under "Unknown Camera".
void ConnectionsScreenState::rebuildAiCameras()
{
    QList<QVariantMap> shown;
    for (const auto& [cameraId, users] : recipients_) {
        if (users.isEmpty())
            continue;
        // One line per recipient id; a later entry's switches replace the earlier ones in place.
        QList<UserNotificationConfig> distinct;
        // Maps a user id to its place in distinct. Entries for users 7, 9 and 7 again give two
        // lines, 7 before 9, with the switches of the last entry for 7.
        QHash<QString, qsizetype> at;
        for (const UserNotificationConfig& u : users) {
            if (const auto it = at.constFind(u.userId); it != at.constEnd()) {
                distinct[*it] = u;
            } else {
                at.insert(u.userId, distinct.size());
                distinct.append(u);
            }
        }
        // The settings key cameras by their normalised id, the camera list by
        // the server's own (this computer's webcams with "local_"): compare both normalised.
        const QString key = AIConfigStorage::normalizeCameraId(cameraId);
        // Points into cameras_, which must not change before the row is built. It stays null when
        // no camera matches.
        const CameraItem* camera = nullptr;
        for (const CameraItem& c : cameras_) {
            if (AIConfigStorage::normalizeCameraId(c.id) == key) {
                camera = &c;
                break;
            }
        }
        QVariantList lines;
        for (const UserNotificationConfig& u : distinct) {
            QStringList channels;
            if (u.email)
                channels << QStringLiteral("Email");
            if (u.sms)
                channels << QStringLiteral("SMS");
            if (u.push)
                channels << QStringLiteral("Push");
            lines.append(QVariantMap{{QStringLiteral("userId"), u.userId}, {QStringLiteral("channels"), channels}});
        }
        // The size is read before the row is appended, so the numbers run on without gaps even
        // though some cameras are skipped.
        shown.append(QVariantMap{{QStringLiteral("row"), static_cast<int>(shown.size())},
                                 {QStringLiteral("cameraId"), cameraId},
                                 {QStringLiteral("name"), camera ? camera->name : QStringLiteral("Unknown Camera")},
                                 {QStringLiteral("local"), camera && camera->isLocal()},
                                 {QStringLiteral("subtitle"),
                                  QStringLiteral("%1 person(s) configured for notifications").arg(distinct.size())},
                                 {QStringLiteral("recipients"), lines}});
    }
    aiCameras_->setRows(std::move(shown));
}

// --- sharing cameras ----------------------------------------------------------------------

QString ConnectionsScreenState::shareTitle() const
{
    return shareUser_ ? QStringLiteral("Share Cameras with ") + shareUser_->displayName() : QString();
}

void ConnectionsScreenState::shareAt(int row)
{
    spawnGuarded(shareNow(row), QStringLiteral("connections.shareDialog"));
}

// Only people in the connected list can be shared with. The user is handed on as a copy, so a
// reload that replaces the list does not affect the dialog being prepared.
QCoro::Task<> ConnectionsScreenState::shareNow(int row)
{
    if (row < 0 || row >= lists_[0].size() || busy_)
        return []() -> QCoro::Task<> { co_return; }();
    return doShowShare(QPointer(this), lists_[0][row].user);
}

// Gathers everything in locals and sets the dialog's members in one go at the end, so that no
// half-filled dialog appears while the shares are being fetched.
QCoro::Task<> ConnectionsScreenState::doShowShare(QPointer<ConnectionsScreenState> self, ConnectionUser user)
{
    // Fetches the cameras anew for each dialog. If that fails, the ones loaded before are used.
    co_await doLoadCameras(self);
    if (!self)
        co_return;
    // A copy, because another camera load may replace cameras_ while the shares are awaited.
    const QList<CameraItem> cameras = self->cameras_;
    debugPrint(QStringLiteral("[ConnectionsScreen] Opening share dialog with %1 cameras").arg(cameras.size()));
    if (cameras.isEmpty()) {
        MessageService::show(QStringLiteral("No cameras available to share"));
        co_return;
    }
    QStringList types;
    for (const CameraItem& c : cameras)
        types << c.name + QStringLiteral(" (") + c.cameraType + QLatin1Char(')');
    debugPrint(QStringLiteral("[ConnectionsScreen] Camera types: ") + types.join(QStringLiteral(", ")));

    // Has the same order and length as cameras, since one row number is used for both lists later.
    QList<QPair<QString, bool>> selection;
    for (const CameraItem& c : cameras)
        selection.append({c.id, false});
    QStringList kept;
    bool unread = false;
    try {
        const QStringList shared = co_await CameraSharingApi::sharedWith(user.userId);
        // An id that matches no camera belongs to some other device and goes into kept. Saving
        // replaces the person's whole list, so without it that device would lose its share. With
        // cam1 and plug3 shared and cam1 and cam2 listed, cam1 is ticked and plug3 is kept.
        for (const QString& id : shared) {
            auto it = std::find_if(selection.begin(), selection.end(), [&](const auto& s) { return s.first == id; });
            if (it != selection.end())
                it->second = true;
            else if (!kept.contains(id))
                kept << id;
        }
    } catch (...) {
        debugPrint(QStringLiteral("[ConnectionsScreen] Failed to load existing shares: ") +
                   connectionsFailureText(std::current_exception()));
        unread = true;
    }
    if (!self)
        co_return;
    // Shares that could not be read leave every box unticked and nothing kept. sharesUnread_ tells
    // this apart from a person with whom nothing is shared.
    if (unread) {
        for (auto& s : selection)
            s.second = false;
        kept.clear();
    }
    // Having a value here is what marks the dialog as open for setCameraTicked() and closeShare().
    self->shareUser_ = user;
    self->shareList_ = cameras;
    self->selection_ = std::move(selection);
    self->kept_ = std::move(kept);
    self->sharesUnread_ = unread;
    self->rebuildShareRows();
    emit self->shareChanged();
}

// Pairs cameras and ticks by position, and stops at the shorter list.
void ConnectionsScreenState::rebuildShareRows()
{
    QList<QVariantMap> shown;
    for (int i = 0; i < shareList_.size() && i < selection_.size(); ++i) {
        const CameraItem& c = shareList_[i];
        shown.append(
            QVariantMap{{QStringLiteral("row"), i},
                        {QStringLiteral("cameraId"), c.id},
                        {QStringLiteral("name"), c.name},
                        {QStringLiteral("typeLabel"), c.isLocal() ? QStringLiteral("Local Camera") : c.cameraType},
                        {QStringLiteral("local"), c.isLocal()},
                        {QStringLiteral("ticked"), selection_[i].second}});
    }
    shareCameras_->setRows(std::move(shown));
}

// Changes only the selection held here; nothing is sent until the dialog is saved. Ignored when no
// dialog is open or the row does not exist.
void ConnectionsScreenState::setCameraTicked(int row, bool ticked)
{
    if (!shareUser_ || row < 0 || row >= selection_.size())
        return;
    selection_[row].second = ticked;
    rebuildShareRows();
}

// Clears everything doShowShare() set, so that nothing of one person carries over to the next. A
// second call finds no user and emits nothing.
void ConnectionsScreenState::closeShare()
{
    if (!shareUser_)
        return;
    shareUser_.reset();
    shareList_.clear();
    selection_.clear();
    kept_.clear();
    sharesUnread_ = false;
    shareCameras_->setRows({});
    emit shareChanged();
}

void ConnectionsScreenState::saveShare()
{
    spawnGuarded(saveShareNow(), QStringLiteral("connections.share"));
}

QCoro::Task<> ConnectionsScreenState::saveShareNow()
{
    if (!shareCanSave())
        return []() -> QCoro::Task<> { co_return; }();
    // Copied before closeShare(), which empties these members. The dialog closes at once, and the
    // outcome follows as a message.
    const ConnectionUser user = *shareUser_;
    const QList<QPair<QString, bool>> selection = selection_;
    const QStringList kept = kept_;
    closeShare();
    return doSaveShare(QPointer(this), user, selection, kept);
}

// Builds the complete list to send: the kept ids first, then the ticked cameras, each id once.
// With plug3 kept and cam1 ticked it sends plug3 and cam1; with nothing kept or ticked it revokes
// everything.
QCoro::Task<> ConnectionsScreenState::doSaveShare(QPointer<ConnectionsScreenState> self, ConnectionUser user,
                                                  QList<QPair<QString, bool>> selection, QStringList kept)
{
    QStringList devices;
    for (const QString& id : kept) {
        if (!devices.contains(id))
            devices << id;
    }
    for (const auto& [id, ticked] : selection) {
        if (ticked && !devices.contains(id))
            devices << id;
    }
    if (!self || self->busy_)
        co_return;
    self->setBusy(true);
    const QString name = user.displayName();
    std::exception_ptr failure;
    try {
        // An empty list is sent as a revocation and not as a share without devices.
        if (!devices.isEmpty())
            co_await CameraSharingApi::setShared(user.userId, devices);
        else
            co_await CameraSharingApi::revokeAll(user.userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reported whether or not the screen still exists, which is why the name was taken from the
    // copied user.
    if (failure) {
        const QString text = connectionsFailureText(failure);
        MessageService::show(QStringLiteral("Failed to update camera sharing: ") + text);
        debugPrint(QStringLiteral("[ConnectionsScreen] Share cameras error: ") + text);
    } else {
        MessageService::show(devices.isEmpty() ? QStringLiteral("All access revoked from ") + name
                                               : QStringLiteral("Camera access updated for ") + name);
        // Follows a success only. busy_ is still set, so no other change starts before the cameras
        // are reloaded.
        co_await doLoadCameras(self);
    }
    if (self)
        self->setBusy(false);
}

}  // namespace casoru
