/*
 * Holds a draft of one shortcut for the editor screen and writes it to the store on save.
 * setShortcutId() copies a stored shortcut into the draft, the setters and action methods change
 * that copy and emit changed(), and save() writes it through saveNow(). Steps are exchanged as
 * plain maps, converted by mapOf() and actionFrom(); an edit yields a new map that takes effect
 * once addAction() or replaceAction() stores it. Plugs and location status are loaded by separate
 * coroutines that check the editor still exists after waiting.
 */
#include "app/features/shortcuts/presentation/shortcut_editor_state.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "app/core/screen_registry.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/edge_ai/domain/iot_command_service.h"
#include "app/features/shortcuts/data/shortcut_store.h"
#include "app/services/location_consent_gate.h"
#include "app/services/location_share.h"

namespace casoru {

namespace {

using T = ShortcutActionType;

}  // namespace

ShortcutEditorState::ShortcutEditorState(QObject* parent) : QObject(parent), store_(ShortcutStore::instance()) {}

void ShortcutEditorState::setShortcutId(const QString& id)
{
    if (id == shortcutId_)
        return;
    shortcutId_ = id;
    // Only an id found in the store's current list turns editing on; for another id the title
    // reads "New shortcut" and saveNow() asks the store for a new id. The fields are copies, so
    // the stored shortcut is untouched until save().
    editing_ = false;
    for (const UserShortcut& s : store_.shortcuts()) {
        if (s.id == id) {
            editing_ = true;
            name_ = s.name;
            iconKey_ = s.iconKey;
            colorKey_ = s.colorKey;
            accessible_ = s.accessible;
            actions_ = s.actions;
            break;
        }
    }
    emit changed();
}

void ShortcutEditorState::componentComplete()
{
    spawnGuarded(loadLocationStatus(), QStringLiteral("shortcuts.editor.location"));
}

QString ShortcutEditorState::title() const
{
    return editing_ ? QStringLiteral("Edit shortcut") : QStringLiteral("New shortcut");
}

void ShortcutEditorState::setName(const QString& name)
{
    if (name == name_)
        return;
    name_ = name;
    emit changed();
}

void ShortcutEditorState::setIconKey(const QString& key)
{
    iconKey_ = key;
    emit changed();
}

void ShortcutEditorState::setColorKey(const QString& key)
{
    colorKey_ = key;
    emit changed();
}

void ShortcutEditorState::setAccessible(bool on)
{
    accessible_ = on;
    emit changed();
}

bool ShortcutEditorState::canSave() const
{
    // A name of blanks alone counts as empty, matching the trim in saveNow(). saving_ blocks a
    // second save while the first is still being written.
    return !saving_ && !name_.trimmed().isEmpty() && !actions_.isEmpty();
}

QString ShortcutEditorState::typeLabel(ShortcutActionType type)
{
    // There is no default case, so compilers that check enum switches can warn when a new type
    // lacks a label.
    switch (type) {
    case T::toggleSocket: return QStringLiteral("Turn a socket on/off");
    case T::toggleDevice: return QStringLiteral("Turn a device on/off");
    case T::allOnOff: return QStringLiteral("Turn everything on/off");
    case T::sendMessage: return QStringLiteral("Send a message");
    case T::askVekAi: return QStringLiteral("Ask CaSORU AI");
    case T::askLocalAi: return QStringLiteral("Talk to on-device AI");
    case T::openScreen: return QStringLiteral("Open a screen");
    }
    return {};
}

QString ShortcutEditorState::typeIcon(ShortcutActionType type)
{
    switch (type) {
    case T::toggleSocket: return QStringLiteral("toggle_on");
    case T::toggleDevice: return QStringLiteral("devices_other");
    case T::allOnOff: return QStringLiteral("all_inclusive");
    case T::sendMessage: return QStringLiteral("send");
    case T::askVekAi: return QStringLiteral("auto_awesome");
    case T::askLocalAi: return QStringLiteral("memory");
    case T::openScreen: return QStringLiteral("open_in_new");
    }
    return {};
}

QVariantList ShortcutEditorState::actionTypes() const
{
    QVariantList out;
    for (T type : shortcut_types::all())
        out.append(QVariantMap{
            {"type", shortcut_types::wireName(type)}, {"label", typeLabel(type)}, {"icon", typeIcon(type)}});
    return out;
}

QVariantList ShortcutEditorState::screens() const
{
    static const QList<std::pair<const char*, const char*>> table{
        {"/dashboard", "Home"},
        {"/dashboard/devices", "Devices"},
        {"/dashboard/cameras", "Cameras"},
        {"/dashboard/messages", "Messages"},
        {"/dashboard/edge-ai", "On-device AI"},
        {"/dashboard/wallet", "Wallet"},
    };
    QVariantList out;
    for (const auto& [route, label] : table)
        out.append(QVariantMap{{"route", QString::fromLatin1(route)}, {"label", QString::fromUtf8(label)}});
    return out;
}

ShortcutAction ShortcutEditorState::actionFrom(const QVariantMap& map)
{
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
    // Qt's maps and the step's JSON type share no direct conversion, so the map travels as compact
    // text. The last argument turns parse exceptions off: bad text gives a discarded value, which
    // is passed on to fromJson().
    return ShortcutAction::fromJson(ShortcutAction::Json::parse(json.toStdString(), nullptr, false));
}

QVariantMap ShortcutEditorState::mapOf(const ShortcutAction& action)
{
    const std::string json = action.toJson().dump();
    return QJsonDocument::fromJson(QByteArray::fromStdString(json)).object().toVariantMap();
}

QVariantList ShortcutEditorState::actions() const
{
    QVariantList out;
    for (qsizetype i = 0; i < actions_.size(); ++i) {
        const ShortcutAction& a = actions_[i];
        // The map under "action" is the form the other methods take; the rest is for display. The
        // accessible label counts from 1, so index 0 reads "Action 1: " and then the summary.
        out.append(QVariantMap{
            {"action", mapOf(a)},
            {"type", shortcut_types::wireName(a.type)},
            {"label", typeLabel(a.type)},
            {"icon", typeIcon(a.type)},
            {"summary", a.summary()},
            {"a11y", QStringLiteral("Action %1: ").arg(i + 1) + a.summary()},
        });
    }
    return out;
}

QVariantMap ShortcutEditorState::newAction(const QString& type) const
{
    ShortcutAction a;
    // Unknown type text becomes openScreen through fromWire(); the remaining fields keep their
    // defaults.
    a.type = shortcut_types::fromWire(type);
    return mapOf(a);
}

QString ShortcutEditorState::sheetFor(const QVariantMap& action) const
{
    switch (actionFrom(action).type) {
    case T::toggleSocket:
    case T::toggleDevice:
    case T::allOnOff: return QStringLiteral("device");
    case T::sendMessage: return QStringLiteral("message");
    case T::askVekAi: return QStringLiteral("text");
    // This step has nothing to fill in, since the runner opens a fixed route for it.
    case T::askLocalAi: return QStringLiteral("none");
    case T::openScreen: return QStringLiteral("screen");
    }
    return QStringLiteral("none");
}

QString ShortcutEditorState::summaryOf(const QVariantMap& action) const
{
    return actionFrom(action).summary();
}

QString ShortcutEditorState::typeLabelOf(const QVariantMap& action) const
{
    return typeLabel(actionFrom(action).type);
}

void ShortcutEditorState::addAction(const QVariantMap& action)
{
    actions_.append(actionFrom(action));
    emit changed();
}

void ShortcutEditorState::replaceAction(int index, const QVariantMap& action)
{
    // An index outside the list, such as -1 or one left over from a removed step, changes nothing
    // and emits nothing.
    if (index < 0 || index >= actions_.size())
        return;
    actions_[index] = actionFrom(action);
    emit changed();
}

void ShortcutEditorState::removeAction(int index)
{
    if (index < 0 || index >= actions_.size())
        return;
    actions_.removeAt(index);
    emit changed();
}

QVariantMap ShortcutEditorState::withFields(const QVariantMap& action, const QVariantMap& fields) const
{
    ShortcutAction::Changes c;
    // An absent key gives nullopt and copyWith() keeps the old value, while a blank one gives an
    // empty string that replaces it. With only text set to " Hi ", the text becomes "Hi" and the
    // route stays.
    auto text = [&](const char* key) -> std::optional<QString> {
        const QString k = QString::fromLatin1(key);
        return fields.contains(k) ? std::optional<QString>(fields.value(k).toString().trimmed()) : std::nullopt;
    };
    c.recipientUserId = text("recipientUserId");
    c.text = text("text");
    c.route = text("route");
    return mapOf(actionFrom(action).copyWith(c));
}

void ShortcutEditorState::loadPlugs(const QVariantMap& action)
{
    spawnGuarded(refreshPlugs(actionFrom(action).type == T::allOnOff), QStringLiteral("shortcuts.editor.plugs"));
}

QCoro::Task<> ShortcutEditorState::refreshPlugs(bool everything)
{
    // Switching everything names no plug, so nothing is loaded and the loading state is simply
    // cleared.
    if (everything) {
        plugsLoading_ = false;
        emit plugsChanged();
        co_return;
    }
    plugsLoading_ = true;
    emit plugsChanged();
    // The editor can be closed while the devices load. The weak pointer turns null then, and no
    // member may be touched past the check.
    QPointer<ShortcutEditorState> self(this);
    IotCommandService& engine = ServiceRegistry::current().get<IotCommandService>();
    co_await engine.loadDevices();
    if (!self)
        co_return;
    plugs_.clear();
    for (const ExtensionModel& plug : engine.devices()) {
        QVariantList sockets;
        // Two names are kept: name falls back to "Socket" for display, storedName stays as the
        // device has it. Saving the fallback would make findSocket() search for a socket really
        // called "Socket".
        for (const SocketModel& s : plug.sockets)
            sockets.append(QVariantMap{
                {"id", s.id}, {"name", s.name.isEmpty() ? QStringLiteral("Socket") : s.name}, {"storedName", s.name}});
        plugs_.append(QVariantMap{{"deviceId", plug.deviceId}, {"name", plug.deviceName}, {"sockets", sockets}});
    }
    plugsLoading_ = false;
    emit plugsChanged();
}

QVariantMap ShortcutEditorState::deviceChoice(const QVariantMap& map) const
{
    const ShortcutAction action = actionFrom(map);
    // Matching is by id alone. Without a match the first plug is preselected, and -1 means there
    // are none: with plugs A and B, a step for B gives 1 and a step with no device gives 0.
    int plug = plugs_.isEmpty() ? -1 : 0;
    for (int i = 0; i < plugs_.size(); ++i) {
        if (action.deviceId && plugs_[i].toMap().value("deviceId").toString() == *action.deviceId) {
            plug = i;
            break;
        }
    }
    // The socket index counts within the chosen plug and follows the same rule.
    int socket = -1;
    if (plug >= 0) {
        const QVariantList sockets = plugs_[plug].toMap().value("sockets").toList();
        socket = sockets.isEmpty() ? -1 : 0;
        for (int i = 0; i < sockets.size(); ++i) {
            if (action.socketId && sockets[i].toMap().value("id").toString() == *action.socketId) {
                socket = i;
                break;
            }
        }
    }
    return {{"plug", plug}, {"socket", socket}};
}

int ShortcutEditorState::firstSocketOf(int plugIndex) const
{
    if (plugIndex < 0 || plugIndex >= plugs_.size())
        return -1;
    return plugs_[plugIndex].toMap().value("sockets").toList().isEmpty() ? -1 : 0;
}

QVariantMap ShortcutEditorState::buildDeviceAction(const QVariantMap& map, int plugIndex, int socketIndex,
                                                   bool desired) const
{
    const ShortcutAction action = actionFrom(map);
    ShortcutAction::Changes c;
    c.desired = desired;
    // For allOnOff only desired changes. Socket fields are filled just for toggleSocket, so a
    // whole-device step gains none.
    if (action.type != T::allOnOff && plugIndex >= 0 && plugIndex < plugs_.size()) {
        const QVariantMap plug = plugs_[plugIndex].toMap();
        c.deviceId = plug.value("deviceId").toString();
        c.deviceName = plug.value("name").toString();
        const QVariantList sockets = plug.value("sockets").toList();
        if (action.type == T::toggleSocket && socketIndex >= 0 && socketIndex < sockets.size()) {
            const QVariantMap socket = sockets[socketIndex].toMap();
            c.socketId = socket.value("id").toString();
            c.socketName = socket.value("storedName").toString();
        }
    }
    return mapOf(action.copyWith(c));
}

void ShortcutEditorState::save()
{
    if (!canSave())
        return;
    // A QCoro task runs at once up to its first suspension, so saving_ is already set when this
    // returns and a second tap stops at canSave().
    spawnGuarded(saveNow(), QStringLiteral("shortcuts.editor.save"));
}

QCoro::Task<> ShortcutEditorState::saveNow()
{
    // The draft is copied before waiting, so edits made during the write are not part of it.
    UserShortcut s;
    s.id = editing_ ? shortcutId_ : store_.newId();
    s.name = name_.trimmed();
    s.iconKey = iconKey_;
    s.colorKey = colorKey_;
    s.accessible = accessible_;
    s.actions = actions_;
    saving_ = true;
    emit changed();
    QPointer<ShortcutEditorState> self(this);
    ShortcutStore& store = store_;
    std::exception_ptr failure;
    try {
        co_await store.upsert(s);
    } catch (...) {
        // The exception is held back because saving_ has to be reset first, or canSave() would
        // stay false. It is rethrown below, so saved() is emitted only after a write that
        // succeeded.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    saving_ = false;
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
    emit saved();
}

QCoro::Task<> ShortcutEditorState::loadLocationStatus()
{
    QPointer<ShortcutEditorState> self(this);
    LocationConsentGate& gate = ServiceRegistry::current().get<LocationConsentGate>();
    const bool tracking = co_await gate.ensureLoaded();
    if (!self)
        co_return;
    // Published before the sharing lookup, so the line can already say whether tracking is on
    // while the count is being fetched.
    tracking_ = tracking;
    emit changed();
    int count = 0;
    try {
        const LocationSharingState state = co_await LocationShareApi::getState();
        count = int(state.activeConsumers().size());
    } catch (const std::exception&) {
        count = 0;
    }
    if (!self)
        co_return;
    sharedWith_ = count;
    emit changed();
}

bool ShortcutEditorState::showLocationCard()
{
    return ScreenRegistry::hasScreen(QStringLiteral("LocationSharingSettingsScreen"));
}

QString ShortcutEditorState::locationLine() const
{
    return locationLineFor(tracking_, sharedWith_);
}

QString ShortcutEditorState::locationLineFor(bool tracking, std::optional<int> sharedWith)
{
    // Tracking off is tested first and hides the count. An unset count means not yet known, which
    // is kept apart from 0.
    if (!tracking)
        return QStringLiteral("Location tracking is off \u2014 location-triggered shortcuts will not fire. Enable "
                              "tracking in Privacy settings.");
    if (!sharedWith)
        return QStringLiteral("Tracking on \u00b7 checking sharing\u2026");
    if (*sharedWith == 0)
        return QStringLiteral("Tracking on \u00b7 no sharing grants (location-aware automations will only run on "
                              "this device)");
    // A count of 1 ends in "sharing with 1 recipient", a count of 3 in "sharing with 3
    // recipients".
    return QStringLiteral("Tracking on \u00b7 sharing with %1 %2")
        .arg(*sharedWith)
        .arg(*sharedWith == 1 ? QStringLiteral("recipient") : QStringLiteral("recipients"));
}

}  // namespace casoru
