/*
 * Holds the rules of one chosen device, shows them first from a stored copy and then from the
 * backend, and saves them. choose starts the load; edits change the list at once and, while the
 * read is pending, are also logged for replay onto the list that arrives. Edits and arriving lists
 * go through syncRows, which refreshes the row model and the cards, and card edits return through
 * replaceRule. The coroutines hold a QPointer and test it after waiting, as the screen may be
 * gone. A save stores the copy as unsent first and clears that mark once the request succeeded.
 */
#include "app/features/devices/presentation/rule_list_screen_state.h"

#include <QQmlEngine>
#include <QSet>

#include <exception>

#include "app/core/navigation/route_entry.h"
#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/features/devices/data/alarm_rule_requests.h"
#include "app/features/devices/presentation/rule_card_state.h"
#include "app/observability/message_service.h"
#include "app/platform/preferences_store.h"
#include "app/shared/models/model_json.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {
namespace {

QString ruleIdOf(const Json& rule)
{
    // A rule without a usable id gives an empty string.
    const auto it = rule.find("id");
    return it == rule.end() ? QString() : model_json::textOf(*it).value_or(QString());
}

QString userIdOf(const SessionRecord& session)
{
    // An empty result means there is no account; loadRules and doSave stop on it.
    return session.userId.value_or(QString());
}

// Counts a running load for as long as it lives, while its screen does.
class LoadCount {
public:
    LoadCount(QObject* owner, int* n) : owner_(owner), n_(n) { ++*n_; }
    ~LoadCount()
    {
        // n_ points at a member of the owner. A coroutine can finish after its screen was
        // destroyed, and the counter must not be touched then.
        if (owner_)
            --*n_;
    }
    // A copy would count down twice for one count up.
    LoadCount(const LoadCount&) = delete;
    LoadCount& operator=(const LoadCount&) = delete;

private:
    QPointer<QObject> owner_;
    int* n_;
};

std::optional<RuleList> readAnswerOf(RuleFamily family, const Json& data)
{
    try {
        return AlarmRule::readAnswer(family, data);
    } catch (...) {
        // An answer of the wrong shape leaves the list as it was.
        return std::nullopt;
    }
}

}  // namespace

RuleListScreenState::RuleListScreenState(QObject* parent)
    : QObject(parent),
      rows_(new RowListModel({QStringLiteral("ruleId"), QStringLiteral("name"), QStringLiteral("enabled")},
                             QStringLiteral("ruleId"), this))
{}

RuleListScreenState::~RuleListScreenState() = default;

QObject* RuleListScreenState::rulesObject() const
{
    // The screen is the model's parent and deletes it; this tells the QML engine to leave it
    // alone.
    QQmlEngine::setObjectOwnership(rows_, QQmlEngine::CppOwnership);
    return rows_;
}

QVariantList RuleListScreenState::devices() const
{
    return devices_;
}

QVariantList RuleListScreenState::socketOptionsList() const
{
    QVariantList out;
    for (const SocketOption& o : socketOptions_)
        out.append(QVariantMap{{QStringLiteral("deviceId"), o.deviceId},
                               {QStringLiteral("deviceName"), o.deviceName},
                               {QStringLiteral("socketId"), o.socketId},
                               {QStringLiteral("socketName"), o.socketName},
                               {QStringLiteral("icon"), o.icon}});
    return out;
}

void RuleListScreenState::setListEnabled(bool on)
{
    // Setting the member is not enough during a read: applyList overwrites enabled_ with the
    // arriving value, and the replay then puts the user's choice back.
    record({PendingEdit::Kind::flag, {}, {}, on});
    enabled_ = on;
    markChanged();
}

void RuleListScreenState::record(PendingEdit edit)
{
    // Once the read has ended no list arrives to replay onto, so nothing more is logged.
    if (readPending_)
        pendingEdits_.append(std::move(edit));
}

// Applies the log in order to the list just placed in rules_. It does not clear the log, because
// loadRules may replay it twice, first onto the stored copy and then onto the backend's list;
// endRead clears it.
void RuleListScreenState::replayPendingEdits()
{
    // An added rule whose id the arriving list already uses gets a fresh
    // one; the edits that name it follow.
    QHash<QString, QString> renamed;
    for (const PendingEdit& e : pendingEdits_) {
        // If an added "a" had to become "b", a later replace or remove logged for "a" must act on
        // "b" and not on the arriving rule that owns "a".
        const QString id = renamed.value(e.id, e.id);
        switch (e.kind) {
        case PendingEdit::Kind::flag: enabled_ = e.on; break;
        case PendingEdit::Kind::add: {
            QSet<QString> taken;
            for (const Json& r : rules_)
                taken.insert(ruleIdOf(r));
            // Works on a copy, so that the logged edit keeps its own id for another replay.
            Json rule = e.rule;
            if (taken.contains(e.id)) {
                const QString fresh = AlarmRule::freshId(taken);
                rule["id"] = fresh.toStdString();
                renamed.insert(e.id, fresh);
            }
            rules_.append(std::move(rule));
            break;
        }
        case PendingEdit::Kind::remove: rules_.removeIf([&](const Json& r) { return ruleIdOf(r) == id; }); break;
        // Order matters here: rules added after a clear come later in the log and survive it.
        case PendingEdit::Kind::clear: rules_.clear(); break;
        case PendingEdit::Kind::replace: {
            Json rule = e.rule;
            if (id != e.id)
                rule["id"] = id.toStdString();
            // Points into rules_, so nothing may be added to the list or removed from it before
            // the pointer is used below.
            Json* target = nullptr;
            for (Json& r : rules_) {
                if (ruleIdOf(r) == id) {
                    target = &r;
                    break;
                }
            }
            // A rule edited on an older copy that the backend no longer
            // holds is kept as the user left it.
            if (target)
                *target = std::move(rule);
            else
                rules_.append(std::move(rule));
            break;
        }
        }
    }
}

// Must follow the last applyList of a load, since it throws away the edits which that call
// replays. loadRules also calls it when no list arrives, or edits would go on being logged.
void RuleListScreenState::endRead()
{
    readPending_ = false;
    pendingEdits_.clear();
    emit changed();
}

void RuleListScreenState::markChanged()
{
    dirty_ = true;
    // doSave compares this number with the one it noted to see whether the list changed while the
    // request ran.
    ++editSerial_;
    syncRows();
    emit changed();
}

// Code that changes rules_ has to end up here, or the view and the cards would go on showing the
// old list.
void RuleListScreenState::syncRows()
{
    QList<QVariantMap> rows;
    for (const Json& r : rules_) {
        // As on the card, a rule without this member counts as enabled.
        const auto enabled = r.find("enabled");
        rows.append(
            {{QStringLiteral("ruleId"), ruleIdOf(r)},
             {QStringLiteral("name"), model_json::textOf(r.value("name", Json(""))).value_or(QString())},
             {QStringLiteral("enabled"), enabled == r.end() || (enabled->is_boolean() && enabled->get<bool>())}});
    }
    rows_->setRows(std::move(rows));
    syncCards();
}

// Updates or drops the cards that exist; cardFor makes new ones on demand. Callers that change
// only the account, the sockets or the metrics can come here directly, without touching the rows.
void RuleListScreenState::syncCards()
{
    const RuleCardState::Context context{cardMetrics(), account_, socketOptions_, enabled_};
    for (auto it = cards_.begin(); it != cards_.end();) {
        const Json* rule = nullptr;
        for (const Json& r : rules_) {
            if (ruleIdOf(r) == it.key()) {
                rule = &r;
                break;
            }
        }
        if (!rule) {
            // The removal may have been started by this card's own signal, which is still running,
            // so the card cannot be deleted on the spot.
            it.value()->deleteLater();
            // erase returns the next position, hence the continue past the increment below.
            it = cards_.erase(it);
            continue;
        }
        // Also reached after the card's own edit; the rules are equal then, so its typed text
        // stays.
        it.value()->update(*rule, context);
        ++it;
    }
}

// Hands out the same card for an id as long as its rule is on the list, which keeps typed text and
// the expanded state. An id without a rule gives nullptr.
RuleCardState* RuleListScreenState::cardFor(const QString& ruleId)
{
    if (RuleCardState* card = cards_.value(ruleId))
        return card;
    for (const Json& r : rules_) {
        if (ruleIdOf(r) != ruleId)
            continue;
        auto* card = new RuleCardState(family(), r, {cardMetrics(), account_, socketOptions_, enabled_}, this);
        // cards_ keeps the pointer, so the engine must not collect a card it was handed.
        QQmlEngine::setObjectOwnership(card, QQmlEngine::CppOwnership);
        // This closes the loop: the card has already changed its copy, and replaceRule brings the
        // list into step with it.
        connect(card, &RuleCardState::edited, this,
                [this](const QString& id, const nlohmann::ordered_json& rule) { replaceRule(id, rule); });
        connect(card, &RuleCardState::removeRequested, this, &RuleListScreenState::removeRule);
        cards_.insert(ruleId, card);
        return card;
    }
    return nullptr;
}

// The arriving list replaces everything first, then the logged edits are put on top. Callers must
// not have ended the read yet, or those edits would be lost.
void RuleListScreenState::applyList(RuleList list)
{
    rules_ = std::move(list.rules);
    enabled_ = list.enabled;
    replayPendingEdits();
    // Something is left to save if the copy was never sent or if edits were replayed that the
    // arriving list did not hold.
    dirty_ = list.unsent || !pendingEdits_.isEmpty();
    syncRows();
    emit changed();
}

void RuleListScreenState::start()
{
    // Repeated calls do not load the devices and contacts again.
    if (started_)
        return;
    started_ = true;
    spawnGuarded(loadDevicesAndContacts(QPointer(this)), QStringLiteral("rules.devices"));
}

void RuleListScreenState::readArguments(const QVariant& arguments)
{
    // The arguments count once; a later call cannot change the device under a list that is already
    // loading.
    if (argumentsRead_)
        return;
    argumentsRead_ = true;
    const QVariant plain = plainRouteArgument(arguments);
    const QString id = chosenBy(plain);
    emit changed();
    // Without an id in the arguments the choice is left to pickDevice.
    if (!id.isEmpty())
        choose(id);
}

void RuleListScreenState::pickDevice(const QString& id)
{
    // The first choice is final, because the rules, the stored copy and the log belong to one
    // device.
    if (deviceChosen() || id.isEmpty())
        return;
    choose(id);
}

void RuleListScreenState::choose(const QString& id)
{
    // Has to be set before the loads are created: a QCoro task starts running when it is called,
    // and loadRules works with this id. The two loads are independent, so the header can fail
    // while the rules still appear.
    deviceId_ = id;
    emit changed();
    spawnGuarded(loadRules(QPointer(this)), QStringLiteral("rules.load"));
    spawnGuarded(updateSelectedHeader(QPointer(this)), QStringLiteral("rules.header"));
}

void RuleListScreenState::addRule()
{
    if (!deviceChosen())
        return;
    QSet<QString> taken;
    for (const Json& r : rules_)
        taken.insert(ruleIdOf(r));
    const Json rule = AlarmRule::newRule(family(), AlarmRule::freshId(taken));
    const std::string signature = AlarmRule::signature(family(), rule);
    // A new rule that matches an existing one is refused before anything changes, so the list does
    // not become dirty. firstProblem makes the same comparison again at saving, as later edits can
    // make two rules equal.
    for (const Json& r : rules_) {
        if (AlarmRule::signature(family(), r) == signature) {
            MessageService::show(QStringLiteral("Duplicate rule ignored"), false);
            return;
        }
    }
    rules_.append(rule);
    // Logged with its full content, because the arriving list replaces rules_ and the rule has to
    // be added again.
    record({PendingEdit::Kind::add, ruleIdOf(rule), rule});
    markChanged();
}

void RuleListScreenState::removeRule(const QString& id)
{
    rules_.removeIf([&](const Json& r) { return ruleIdOf(r) == id; });
    // Without the log entry a rule deleted during the read would return with the arriving list.
    record({PendingEdit::Kind::remove, id, {}});
    markChanged();
}

void RuleListScreenState::deleteAllRules()
{
    rules_.clear();
    record({PendingEdit::Kind::clear, {}, {}});
    markChanged();
}

void RuleListScreenState::replaceRule(const QString& id, const Json& rule)
{
    // An id that is not on the list is ignored: nothing is logged and the list does not become
    // dirty.
    for (Json& r : rules_) {
        if (ruleIdOf(r) == id) {
            r = rule;
            record({PendingEdit::Kind::replace, id, rule});
            markChanged();
            return;
        }
    }
}

void RuleListScreenState::save()
{
    if (!canSave())
        return;
    spawnGuarded(doSave(QPointer(this)), QStringLiteral("rules.save"));
}

void RuleListScreenState::restoreUnsent()
{
    if (!unsentOffered())
        return;
    // Replaces the shown list as a whole, including edits made since it loaded.
    rules_ = unsent_->rules;
    enabled_ = unsent_->enabled;
    unsent_.reset();
    unsentOffered_ = false;
    // The copy stays marked unsent until a save sends this list.
    markChanged();
}

void RuleListScreenState::discardUnsent()
{
    if (!unsentOffered())
        return;
    unsent_.reset();
    unsentOffered_ = false;
    try {
        // Writes the backend's list and not the shown one, which may hold unsaved edits. loadRules
        // makes the offer only after it has filled backendList_ and copyKey_.
        PreferencesStore::instance().setString(copyKey_,
                                               AlarmRule::copyText(backendList_.rules, backendList_.enabled, false));
    } catch (...) {
        // The unsent copy stays and is offered again at the next opening.
    }
    emit changed();
}

// No match gives nullopt, not an empty name, so callers keep the header they have.
std::optional<QString> RuleListScreenState::headerFrom(const QList<Json>& records) const
{
    for (const Json& r : records) {
        if (model_json::firstText(r, {"id", "Id"}).value_or(QString()) == deviceId_)
            return headerNameOf(r);
    }
    return std::nullopt;
}

QCoro::Task<> RuleListScreenState::loadDevicesAndContacts(QPointer<RuleListScreenState> self)
{
    if (!self)
        co_return;
    LoadCount count(self, &self->loads_);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    const QString userId = userIdOf(session);
    std::optional<QList<Json>> records;
    try {
        auto task = self->fetchDevices(userId);
        records = co_await task;
    } catch (...) {
        // The picker keeps what it had; the REST client told of a lost connection.
    }
    // Without device records the contacts and sockets are not read either, and the earlier values
    // of all three stay.
    if (!self || !records)
        co_return;
    QVariantList devices;
    for (const Json& r : *records) {
        const QString id = model_json::firstText(r, {"id", "Id"}).value_or(QString());
        // A record without an id is left out, since pickDevice ignores an empty id.
        if (!id.isEmpty())
            devices.append(QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), self->pickerName(r)}});
    }

    RuleAccount account;
    if (!userId.isEmpty()) {
        std::optional<Json> profile;
        try {
            auto task = AlarmRuleRequests::readAccount(userId);
            profile = co_await task;
        } catch (...) {
            // Without contacts an SMS or e-mail rule cannot be saved.
        }
        if (!self)
            co_return;
        if (profile) {
            account.email = model_json::firstText(*profile, {"email", "Email"});
            account.phone = model_json::firstText(*profile, {"phoneNumber", "PhoneNumber", "phone", "Phone"});
        }
    }

    auto socketsTask = collectSockets(self, userId);
    QList<SocketOption> sockets = co_await socketsTask;
    if (!self)
        co_return;

    // The results are stored together after the last wait, so the view does not see new devices
    // beside old contacts.
    self->devices_ = std::move(devices);
    self->account_ = std::move(account);
    self->socketOptions_ = std::move(sockets);
    // A device may have been chosen while this was waiting; its name is then taken from the
    // records at hand.
    if (self->deviceChosen()) {
        if (const std::optional<QString> name = self->headerFrom(*records))
            self->deviceName_ = *name;
    }
    // The rules did not change, but the cards need the new account and sockets in their context.
    self->syncCards();
    emit self->changed();
}

// Takes its arguments by value, so the coroutine keeps its own copies while it waits. Failures end
// in fewer options, not in an error for the caller.
QCoro::Task<QList<SocketOption>> RuleListScreenState::collectSockets(QPointer<RuleListScreenState> self, QString userId)
{
    QList<SocketOption> options;
    if (!self)
        co_return options;
    // Read before the first wait, so the decisions below can use it without touching the screen.
    const bool readMissing = self->readsMissingPlugs();
    std::optional<QList<Json>> plugs;
    try {
        auto task = ApiClient::getExtensionsByUser(userId);
        plugs = co_await task;
    } catch (...) {
        // No plugs, no socket choices.
    }
    if (plugs && plugs->isEmpty() && readMissing && !userId.isEmpty()) {
        // The second try is made after an empty answer, not after a failed request. Resetting
        // first means that a failure here counts as no answer.
        plugs.reset();
        try {
            auto task = AlarmRuleRequests::extensionsSecondTry(userId);
            plugs = co_await task;
        } catch (...) {
        }
    }
    if (!self || !plugs)
        co_return options;
    for (const Json& plug : *plugs) {
        if (!AlarmRule::plugCounts(plug))
            continue;
        const QString id = AlarmRule::plugId(plug);
        const QString name = AlarmRule::plugName(plug);
        const Json* own = AlarmRule::plugSockets(plug);
        // Sockets that came with the plug are used directly; a separate request is made just for
        // plugs without them, and just where the screen asks for it.
        if (own && !own->empty()) {
            options += AlarmRule::socketOptions(id, name, *own);
            continue;
        }
        if (!readMissing)
            continue;
        std::optional<Json> read;
        try {
            auto task = AlarmRuleRequests::socketsOf(userId, id);
            read = co_await task;
        } catch (...) {
            // This plug offers no sockets; the next one may.
        }
        // Tested inside the loop, since there is a wait for each plug read this way.
        if (!self)
            co_return options;
        if (read)
            options += AlarmRule::socketOptions(id, name, *read);
    }
    co_return options;
}

QCoro::Task<> RuleListScreenState::loadRules(QPointer<RuleListScreenState> self)
{
    if (!self)
        co_return;
    LoadCount count(self, &self->loads_);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    const QString userId = userIdOf(session);
    // Copies are kept per account: without one there is none to read, and
    // the backend cannot be asked either.
    if (userId.isEmpty()) {
        // No list will arrive, so the read has to be closed here.
        self->endRead();
        co_return;
    }
    const QString key = self->storageKey(userId);
    // Kept for discardUnsent, which has no session at hand to build the key again.
    self->copyKey_ = key;
    try {
        PreferencesStore& prefs = PreferencesStore::instance();
        const std::optional<Json> stored = prefs.value(key);
        // With no copy stored, a default list is applied, and edits made so far are replayed onto
        // it.
        RuleList local = stored ? AlarmRule::readCopy(self->family(), *stored) : RuleList{};
        // Copied before local is moved away below. applyList puts the unsent rules on screen for
        // now; the backend's answer replaces them, and this copy is what can then be offered.
        if (local.unsent)
            self->unsent_ = local;
        self->applyList(std::move(local));
    } catch (...) {
        // A copy that does not decode leaves the list as it was.
    }

    std::optional<Json> data;
    try {
        auto task = AlarmRuleRequests::readRules(self->pathWord(), userId, self->idKey(), self->deviceId_);
        data = co_await task;
    } catch (...) {
        // The local copy stays, as shown, with the edits made on it.
    }
    if (!self)
        co_return;
    // A failed request and an unreadable answer are treated alike: the list shown from the copy
    // stays.
    std::optional<RuleList> list = data ? readAnswerOf(self->family(), *data) : std::nullopt;
    if (!list) {
        self->endRead();
        co_return;
    }
    // This list comes from the backend, so only replayed edits can make the screen dirty.
    list->unsent = false;
    self->backendList_ = *list;
    // Built before the list is moved into applyList, and without the replayed edits, because the
    // copy is marked as sent.
    const QString copy = AlarmRule::copyText(list->rules, list->enabled, false);
    // Edits made meanwhile are replayed onto the backend's list.
    self->applyList(std::move(*list));
    // An unsent list stays in the copy, offered, until it is restored and
    // saved or discarded.
    const bool offer = self->unsent_.has_value();
    self->unsentOffered_ = offer;
    // Comes after applyList, which still needs the logged edits.
    self->endRead();
    // Writing the copy now would overwrite the unsent rules in storage while they are on offer.
    if (offer)
        co_return;
    try {
        PreferencesStore::instance().setString(key, copy);
    } catch (...) {
        // The list shows; its copy is written at the next save.
    }
}

QCoro::Task<> RuleListScreenState::updateSelectedHeader(QPointer<RuleListScreenState> self)
{
    if (!self)
        co_return;
    LoadCount count(self, &self->loads_);
    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    const QString userId = userIdOf(session);
    if (userId.isEmpty() || !self->deviceChosen())
        co_return;
    std::optional<QList<Json>> records;
    try {
        auto task = self->fetchDevices(userId);
        records = co_await task;
    } catch (...) {
    }
    if (!self || !records)
        co_return;
    // A device missing from the records, like a failed request, leaves the name as it was.
    if (const std::optional<QString> name = self->headerFrom(*records)) {
        self->deviceName_ = *name;
        emit self->changed();
    }
}

// Looks for duplicates over the whole list before it checks single rules, and reports the first
// problem found. nullopt means the list may be sent.
std::optional<QString> RuleListScreenState::firstProblem() const
{
    QSet<std::string> signatures;
    for (const Json& r : rules_) {
        const std::string sig = AlarmRule::signature(family(), r);
        if (signatures.contains(sig))
            return QStringLiteral("Duplicate rules are not allowed. Remove duplicates.");
        signatures.insert(sig);
    }
    try {
        for (const Json& r : rules_) {
            if (std::optional<QString> problem = AlarmRule::check(family(), detectorKind(), r, account_))
                return problem;
        }
    } catch (...) {
        // A check that throws counts as a problem, so a rule that could not be judged is not sent.
        return QStringLiteral("Failed to save rules");
    }
    return std::nullopt;
}

std::optional<Json> RuleListScreenState::writeUnsentCopy(const QString& key, const QList<Json>& rules,
                                                         bool enabled) const
{
    try {
        // The request carries the rules in their sent form, while the stored copy keeps them as
        // edited. The body is built first, so a failure there leaves the stored copy untouched.
        Json sent = Json::array();
        for (const Json& r : rules)
            sent.push_back(AlarmRule::sentForm(r));
        Json body = Json::object();
        body[idKey().toStdString()] = deviceId_.toStdString();
        body["rules"] = sent;
        body["enabled"] = enabled;
        // Written before the request, marked unsent until it went through.
        PreferencesStore::instance().setString(key, AlarmRule::copyText(rules, enabled, true));
        return body;
    } catch (...) {
        return std::nullopt;
    }
}

// Validates, takes a snapshot, stores it as unsent, sends it and then marks it as sent. Once
// saving_ is set, an exit on a living screen has to clear it, through fail or at the end.
QCoro::Task<> RuleListScreenState::doSave(QPointer<RuleListScreenState> self)
{
    if (!self)
        co_return;
    self->saving_ = true;
    self->error_.clear();
    emit self->changed();
    const auto fail = [&self](const QString& message) {
        self->error_ = message;
        self->saving_ = false;
        emit self->changed();
    };

    if (const std::optional<QString> problem = self->firstProblem()) {
        fail(*problem);
        co_return;
    }

    const SessionRecord session = co_await AuthStorage::read();
    if (!self)
        co_return;
    const QString userId = userIdOf(session);
    if (userId.isEmpty()) {
        fail(QStringLiteral("Not logged in"));
        co_return;
    }

    // Edits can go on while the request runs, so this snapshot is what is sent and what is stored,
    // whatever rules_ holds by then.
    const QList<Json> rules = self->rules_;
    const bool enabled = self->enabled_;
    const int serial = self->editSerial_;
    const QString key = self->storageKey(userId);
    std::optional<Json> body = self->writeUnsentCopy(key, rules, enabled);
    if (!body) {
        fail(QStringLiteral("Failed to save rules"));
        co_return;
    }
    // The copy now holds this list: an older unsent one is no longer on offer.
    self->unsent_.reset();
    self->unsentOffered_ = false;

    bool sent = false;
    try {
        auto task = AlarmRuleRequests::upsertRules(self->pathWord(), userId, std::move(*body));
        co_await task;
        sent = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    // The copy is still marked unsent and dirty_ is untouched, so the rules are not lost and can
    // be saved again.
    if (!sent) {
        fail(QStringLiteral("Failed to save rules"));
        co_return;
    }
    try {
        // Stores the snapshot, because newer edits in rules_ have not reached the backend.
        PreferencesStore::instance().setString(key, AlarmRule::copyText(rules, enabled, false));
    } catch (...) {
        // The copy stays marked unsent: the next opening keeps it over the read.
    }
    MessageService::show(QStringLiteral("Rules saved"), false);
    // If the number was 7 at the snapshot and an edit made it 8, that edit is still unsaved and
    // the screen stays dirty.
    if (self->editSerial_ == serial)
        self->dirty_ = false;
    self->saving_ = false;
    emit self->changed();
}

}  // namespace casoru
