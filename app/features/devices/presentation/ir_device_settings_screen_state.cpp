/*
 * Runs the settings of one infrared device: loads its record, listens to the hub for captured
 * codes, sends stored codes and saves new ones under a key. Opening loads before it connects,
 * because incoming codes are matched against the controller id from the record. A captured code
 * goes into the learned list and, while a key is being learned, also among the candidates, from
 * which one is assigned and the record loaded again. The coroutines hold the screen through a
 * QPointer and check it after a wait before using it. Closing hands the hub client to a shutdown
 * step that no longer needs the screen.
 */
#include "app/features/devices/presentation/ir_device_settings_screen_state.h"

#include <QVariantMap>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/features/devices/data/device_services.h"
#include "app/observability/message_service.h"
#include "app/shared/services/signalr_service.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

// acceptLearned drops a code with this value. It is compared after normalizeHex, so it has to stay
// in lower case with the "0x" prefix.
constexpr const char* kAllOnes = "0xffffffffffffffff";

// Up to four spellings share one icon; places not filled are null, and iconFor skips them.
struct KeyIcon {
    const char* names[4];
    const char* icon;
};

// Names must be in lower case, since iconFor lowers the key before comparing: "PWR" finds the
// entry with "pwr". The first match wins.
constexpr KeyIcon kKeyIcons[] = {
    {{"power", "pwr"}, "assets/icons/ui/power.svg"},
    {{"source", "input"}, "assets/icons/ui/input.svg"},
    {{"menu"}, "assets/icons/ui/menu_lines.svg"},
    {{"home"}, "assets/icons/ui/home.svg"},
    {{"exit", "back"}, "assets/icons/ui/arrow_back.svg"},
    {{"up"}, "assets/icons/ui/arrow_up.svg"},
    {{"down"}, "assets/icons/ui/arrow_down.svg"},
    {{"left"}, "assets/icons/ui/arrow_left.svg"},
    {{"right"}, "assets/icons/ui/arrow_right.svg"},
    {{"ok", "enter"}, "assets/icons/ui/ok_ring.svg"},
    {{"mute"}, "assets/icons/ui/volume_off.svg"},
    {{"vol_up"}, "assets/icons/ui/volume_up.svg"},
    {{"vol_down"}, "assets/icons/ui/volume_down.svg"},
    {{"ch_up"}, "assets/icons/ui/plus.svg"},
    {{"ch_down"}, "assets/icons/ui/minus.svg"},
    {{"play"}, "assets/icons/ui/play.svg"},
    {{"pause"}, "assets/icons/ui/pause.svg"},
    {{"stop"}, "assets/icons/ui/stop.svg"},
    {{"next"}, "assets/icons/ui/skip_next.svg"},
    {{"prev"}, "assets/icons/ui/skip_prev.svg"},
    {{"info"}, "assets/icons/ui/info_outline.svg"},
    {{"sleep"}, "assets/icons/ui/bedtime.svg"},
};

// The caller names the field for the hex value, because learned() exposes it as "dataHex" and
// candidates() as "hex". Protocol "NEC", hex "0x1a" and 32 bits give the title "NEC 0x1a" and the
// subtitle "32 bits".
QVariantMap codeMap(const IRDeviceSettingsScreenState::Code& c, const char* hexKey)
{
    return {{QStringLiteral("protocol"), c.protocol},
            {QString::fromLatin1(hexKey), c.hex},
            {QStringLiteral("nbits"), c.nbits},
            {QStringLiteral("title"), c.protocol + QLatin1Char(' ') + c.hex},
            {QStringLiteral("subtitle"), QString::number(c.nbits) + QStringLiteral(" bits")}};
}

}  // namespace

IRDeviceSettingsScreenState::IRDeviceSettingsScreenState(QObject* parent)
    : QObject(parent), hub_(SignalRService::create(this))
{}

IRDeviceSettingsScreenState::~IRDeviceSettingsScreenState()
{
    // closeNow sets closed_ and takes the client away, so after it nothing is left to shut down
    // here.
    if (closed_ || !hub_)
        return;
    // The client outlives the screen just long enough to stop the listen
    // and close its connection.
    hub_->setParent(nullptr);
    // Id and flag are passed as arguments because the coroutine goes on after this object is gone.
    // A key being learned counts as listening too, since doOpenLearn starts a listen without
    // setting listening_.
    spawnGuarded(shutDown(hub_, controllerId_, listening_ || learningKey_.has_value()),
                 QStringLiteral("irSettings.close"));
}

QString IRDeviceSettingsScreenState::title() const
{
    return QStringLiteral("IR \u2014 ") + (label_.isEmpty() ? irId_ : label_);
}

void IRDeviceSettingsScreenState::setSelectedKey(const QString& key)
{
    if (key == selectedKey_)
        return;
    selectedKey_ = key;
    emit changed();
}

// Gives codes from the hub and from the record one form, so they can be compared as text: "1A" and
// "0X1A" both become "0x1a". Empty stays empty, which lets acceptLearned refuse it.
QString IRDeviceSettingsScreenState::normalizeHex(const QString& dataHex)
{
    const QString lower = dataHex.toLower();
    if (lower.isEmpty() || lower.startsWith(QLatin1String("0x")))
        return lower;
    return QStringLiteral("0x") + lower;
}

// Ignores case when searching but returns the key as the device spells it, since stored codes are
// looked up by exact text.
std::optional<QString> IRDeviceSettingsScreenState::powerKeyOf(const QStringList& keys)
{
    for (const QString& k : keys) {
        const QString lower = k.toLower();
        if (lower == QLatin1String("power") || lower == QLatin1String("pwr"))
            return k;
    }
    return std::nullopt;
}

QString IRDeviceSettingsScreenState::iconFor(const QString& key)
{
    const QByteArray lower = key.toLower().toUtf8();
    for (const KeyIcon& k : kKeyIcons) {
        for (const char* name : k.names) {
            if (name && lower == name)
                return QString::fromLatin1(k.icon);
        }
    }
    return {};
}

QVariantList IRDeviceSettingsScreenState::padKeys() const
{
    const std::optional<QString> power = powerKeyOf(keys_);
    QVariantList out;
    for (const QString& k : keys_) {
        // Leaves out only the key that pressPower sends. If a device has both "power" and "pwr",
        // in that order, "pwr" stays on the pad.
        if (power && k == *power)
            continue;
        out.append(QVariantMap{{QStringLiteral("name"), k},
                               {QStringLiteral("label"), k.toUpper()},
                               {QStringLiteral("icon"), iconFor(k)},
                               {QStringLiteral("learned"), isLearned(k)}});
    }
    return out;
}

QStringList IRDeviceSettingsScreenState::learnedKeys() const
{
    QStringList out;
    for (const auto& [key, code] : stored_)
        out << key;
    return out;
}

// Compares exactly, case included, just as doPress does, so a key marked as learned is one that a
// press can send.
bool IRDeviceSettingsScreenState::isLearned(const QString& key) const
{
    if (key.isEmpty())
        return false;
    for (const auto& [k, code] : stored_)
        if (k == key)
            return true;
    return false;
}

QVariantList IRDeviceSettingsScreenState::learned() const
{
    QVariantList out;
    for (const Code& c : learned_)
        out.append(codeMap(c, "dataHex"));
    return out;
}

QVariantList IRDeviceSettingsScreenState::candidates() const
{
    QVariantList out;
    for (const Code& c : candidates_)
        out.append(codeMap(c, "hex"));
    return out;
}

QString IRDeviceSettingsScreenState::now()
{
    return Clock::instance().now().toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

void IRDeviceSettingsScreenState::acceptLearned(const QString& deviceId, const QString& protocol,
                                                const QString& dataHex, int nbits, std::optional<qint64> ts)
{
    // Codes from another controller are ignored. Until a load has succeeded controllerId_ is
    // empty, so no code that names a device is taken.
    if (deviceId != controllerId_)
        return;
    const QString hex = normalizeHex(dataHex);
    // Drops captures that could not serve as a stored code: no data, the all-ones value, no bit
    // count, or an unknown protocol in any case.
    if (hex.isEmpty() || hex == QLatin1String(kAllOnes) || nbits <= 0 || protocol.toLower() == QLatin1String("unknown"))
        return;
    // Newest first, so index 0 is the latest capture and older ones move down by one. Repeats are
    // kept here, unlike among the candidates.
    learned_.prepend(Code{protocol, hex, nbits, ts});
    log_.prepend(now() + QStringLiteral(" LEARNED: ") + protocol + QLatin1Char(' ') + hex);
    if (learningKey_) {
        // A button held down reports the same code again and again, so each is offered once per
        // learning round. "NEC" and "nec" with "0x1a" share the signature "nec|0x1a"; the bit
        // count is not part of it.
        const QString signature = protocol.toLower() + QLatin1Char('|') + hex;
        if (!seen_.contains(signature)) {
            seen_.insert(signature);
            candidates_.prepend(Code{protocol, hex, nbits, std::nullopt});
        }
    }
    emit changed();
}

void IRDeviceSettingsScreenState::acceptAck(const QString& deviceId, bool ok)
{
    log_.prepend(now() + QStringLiteral(" ACK: ") + (ok ? QStringLiteral("OK") : QStringLiteral("FAIL")) +
                 QStringLiteral(" for ") + deviceId);
    emit changed();
}

// --- opening and loading -------------------------------------------------------

void IRDeviceSettingsScreenState::open(const QVariant& arguments)
{
    spawnGuarded(doOpen(QPointer(this), arguments), QStringLiteral("irSettings.open"));
}

QCoro::Task<> IRDeviceSettingsScreenState::openNow(QVariant arguments)
{
    return doOpen(QPointer(this), std::move(arguments));
}

QCoro::Task<> IRDeviceSettingsScreenState::doOpen(QPointer<IRDeviceSettingsScreenState> self, QVariant arguments)
{
    // Only the first open does anything, so the callbacks are registered with the hub once.
    if (!self || self->opened_)
        co_return;
    self->opened_ = true;
    if (arguments.canConvert<QVariantMap>()) {
        const QVariant id = arguments.toMap().value(QStringLiteral("irId"));
        self->irId_ = id.isValid() && !id.isNull() ? id.toString() : QString();
    }
    co_await doLoad(self);
    // The screen may have been closed during the load while the object lives on; hub_ is then null
    // and must not be used below.
    if (!self || self->closed_)
        co_return;
    DeviceEventCallbacks callbacks;
    // The callbacks belong to the client, which can outlive the screen, so they capture the
    // QPointer and do nothing once it is null.
    callbacks.onIrLearned = [self](const QString& deviceId, const QString& protocol, const QString& dataHex, int nbits,
                                   std::optional<qint64> ts) {
        if (self)
            self->acceptLearned(deviceId, protocol, dataHex, nbits, ts);
    };
    callbacks.onIrAck = [self](const QString& deviceId, bool ok) {
        if (self)
            self->acceptAck(deviceId, ok);
    };
    SignalRService* hub = self->hub_;
    auto connecting =
        hub->connect([](const QString&, bool) {}, [](const QString&, const QString&, bool) {}, std::move(callbacks));
    // A failed connection is not reported here. The screen still shows the loaded record, and a
    // key press later checks isConnected() and tells the user.
    co_await ignoreFailure(std::move(connecting));
}

void IRDeviceSettingsScreenState::reload()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("irSettings.load"));
}

QCoro::Task<> IRDeviceSettingsScreenState::reloadNow()
{
    return doLoad(QPointer(this));
}

// Used for the first load and for each reload. A failure sets the error text and leaves the data
// of the last good load in place.
QCoro::Task<> IRDeviceSettingsScreenState::doLoad(QPointer<IRDeviceSettingsScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    std::optional<IrDeviceDetail> detail;
    try {
        auto task = IRService::getDevice(self->irId_);
        detail = co_await task;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (detail) {
        self->controllerId_ = detail->controllerId;
        self->label_ = detail->label;
        self->keys_ = detail->keys;
        self->stored_.clear();
        // Stored codes get the same normal form as captured ones. They carry no time, as the
        // record's entry is not read for one.
        for (const auto& [key, code] : detail->learned)
            self->stored_.append({key, Code{code.protocol, normalizeHex(code.dataHex), code.nbits, std::nullopt}});
        // Every successful load, including the one after an assignment, moves the selection back
        // to the first key. Without keys the old selection stays.
        if (!self->keys_.isEmpty())
            self->selectedKey_ = self->keys_.first();
    } else {
        self->error_ = QStringLiteral("Failed to load IR device");
    }
    self->loading_ = false;
    emit self->changed();
}

// --- learning ------------------------------------------------------------------

void IRDeviceSettingsScreenState::clearLearning()
{
    // An empty learningKey_ is what stops acceptLearned from collecting candidates. Clearing seen_
    // as well lets a code from an earlier round be offered again. No signal is sent from here; the
    // callers emit it.
    learningKey_.reset();
    candidates_.clear();
    seen_.clear();
}

void IRDeviceSettingsScreenState::openLearnFor(const QString& key)
{
    spawnGuarded(doOpenLearn(QPointer(this), key), QStringLiteral("irSettings.learn"));
}

void IRDeviceSettingsScreenState::learnSelected()
{
    openLearnFor(selectedKey_);
}

void IRDeviceSettingsScreenState::pressPower()
{
    // Does nothing when the device has no power key.
    if (const std::optional<QString> power = powerKeyOf(keys_))
        pressKey(*power);
}

void IRDeviceSettingsScreenState::pressKey(const QString& key)
{
    spawnGuarded(doPress(QPointer(this), key), QStringLiteral("irSettings.press"));
}

QCoro::Task<> IRDeviceSettingsScreenState::pressKeyNow(QString key)
{
    return doPress(QPointer(this), std::move(key));
}

QCoro::Task<> IRDeviceSettingsScreenState::doPress(QPointer<IRDeviceSettingsScreenState> self, QString key)
{
    if (!self || !self->hub_)
        co_return;
    // Copies the code out, so a reload that replaces stored_ during the send cannot pull it away.
    std::optional<Code> code;
    for (const auto& [k, c] : self->stored_)
        if (k == key)
            code = c;
    // Pressing a key without a code starts learning it instead of failing, so one tap serves both
    // cases.
    if (!code) {
        co_await doOpenLearn(self, key);
        co_return;
    }
    if (self->controllerId_.isEmpty()) {
        MessageService::show(QStringLiteral("No controller"));
        co_return;
    }
    // A hub that is down sends nothing and says nothing: the user must know
    // the key did not go out.
    if (!self->hub_->isConnected()) {
        MessageService::show(QStringLiteral("Not connected: ") + key.toUpper() + QStringLiteral(" was not sent"));
        co_return;
    }
    bool sent = false;
    try {
        auto task = self->hub_->irSend(self->controllerId_, self->irId_, key, code->protocol, code->hex, code->nbits);
        co_await task;
        sent = true;
    } catch (...) {
    }
    // Checked before the result is reported: if the screen has gone, a failed send shows no
    // message.
    if (!self)
        co_return;
    if (!sent)
        MessageService::show(QStringLiteral("Failed to send ") + key.toUpper());
}

QCoro::Task<> IRDeviceSettingsScreenState::openLearnForNow(QString key)
{
    return doOpenLearn(QPointer(this), std::move(key));
}

QCoro::Task<> IRDeviceSettingsScreenState::doOpenLearn(QPointer<IRDeviceSettingsScreenState> self, QString key)
{
    // While a sheet is open a second learn request is ignored, so the key and candidates of the
    // running round are not replaced.
    if (!self || !self->hub_ || self->sheetOpen_)
        co_return;
    if (self->controllerId_.isEmpty()) {
        MessageService::show(QStringLiteral("No controller"));
        co_return;
    }
    self->clearLearning();
    // Set before the listen starts, so a code that arrives while the start is still being awaited
    // already counts as a candidate.
    self->learningKey_ = key;
    emit self->changed();
    bool started = false;
    try {
        auto task = self->hub_->irListenStart(self->controllerId_);
        co_await task;
        started = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (!started) {
        // No sheet opens, so nothing may keep collecting candidates for it.
        self->clearLearning();
        emit self->changed();
        co_return;
    }
    // The sheet opens only after the hub has accepted the listen, so the user is not asked to
    // press a remote that nobody hears.
    self->sheetOpen_ = true;
    emit self->changed();
}

void IRDeviceSettingsScreenState::closeSheet()
{
    spawnGuarded(doCloseSheet(QPointer(this)), QStringLiteral("irSettings.closeSheet"));
}

QCoro::Task<> IRDeviceSettingsScreenState::closeSheetNow()
{
    return doCloseSheet(QPointer(this));
}

QCoro::Task<> IRDeviceSettingsScreenState::doCloseSheet(QPointer<IRDeviceSettingsScreenState> self)
{
    if (!self || !self->hub_ || !self->sheetOpen_)
        co_return;
    // Cleared before the wait, so a second close returns at the check above and the stop is sent
    // once.
    self->sheetOpen_ = false;
    emit self->changed();
    auto stopping = self->hub_->irListenStop(self->controllerId_);
    // A stop that fails must not keep the sheet's state alive, so the round is cleared either way.
    co_await ignoreFailure(std::move(stopping));
    if (!self)
        co_return;
    self->clearLearning();
    emit self->changed();
}

void IRDeviceSettingsScreenState::assign(int candidateIndex)
{
    spawnGuarded(doAssign(QPointer(this), candidateIndex), QStringLiteral("irSettings.assign"));
}

QCoro::Task<> IRDeviceSettingsScreenState::assignNow(int candidateIndex)
{
    return doAssign(QPointer(this), candidateIndex);
}

QCoro::Task<> IRDeviceSettingsScreenState::doAssign(QPointer<IRDeviceSettingsScreenState> self, int index)
{
    // assigning_ keeps a second tap from saving twice while the first is under way. The index
    // comes from the view and is checked against the current list.
    if (!self || self->assigning_ || !self->learningKey_ || index < 0 || index >= self->candidates_.size())
        co_return;
    // Key and code are copied because the wait below gives other calls the chance to clear the
    // round or put new candidates in front.
    const QString key = *self->learningKey_;
    const Code code = self->candidates_.at(index);
    self->assigning_ = true;
    emit self->changed();
    bool ok = false;
    try {
        auto task = IRService::saveLearned(self->irId_, key, code.protocol, code.hex, code.nbits);
        co_await task;
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (ok) {
        // The user may have closed the sheet during the save; there is then nothing left to close.
        if (self->sheetOpen_)
            self->closeSheet();
        MessageService::show(QStringLiteral("Assigned to ") + key);
        // The stored codes come from the record, so the key shows as learned only once this load
        // is done.
        self->reload();
    } else {
        MessageService::show(QStringLiteral("Failed to assign"));
    }
    self->assigning_ = false;
    self->clearLearning();
    emit self->changed();
}

void IRDeviceSettingsScreenState::saveLearned(int learnedIndex, const QString& key)
{
    spawnGuarded(doSave(QPointer(this), learnedIndex, key), QStringLiteral("irSettings.save"));
}

QCoro::Task<> IRDeviceSettingsScreenState::saveLearnedNow(int learnedIndex, QString key)
{
    return doSave(QPointer(this), learnedIndex, std::move(key));
}

QCoro::Task<> IRDeviceSettingsScreenState::doSave(QPointer<IRDeviceSettingsScreenState> self, int index, QString key)
{
    if (!self || index < 0 || index >= self->learned_.size())
        co_return;
    // Copied before the wait, since a new capture shifts the indexes and starting to listen
    // empties the list.
    const Code code = self->learned_.at(index);
    bool ok = false;
    try {
        auto task = IRService::saveLearned(self->irId_, key, code.protocol, code.hex, code.nbits);
        co_await task;
        ok = true;
    } catch (...) {
    }
    if (!self)
        co_return;
    if (ok) {
        MessageService::show(QStringLiteral("Saved ") + key);
        // Loads the record again, so padKeys and learnedKeys include the key just saved.
        self->reload();
    } else {
        MessageService::show(QStringLiteral("Failed to save"));
    }
}

// --- listening -----------------------------------------------------------------

void IRDeviceSettingsScreenState::startListening()
{
    spawnGuarded(doListen(QPointer(this), true), QStringLiteral("irSettings.start"));
}

void IRDeviceSettingsScreenState::stopListening()
{
    spawnGuarded(doListen(QPointer(this), false), QStringLiteral("irSettings.stop"));
}

QCoro::Task<> IRDeviceSettingsScreenState::startListeningNow()
{
    return doListen(QPointer(this), true);
}

QCoro::Task<> IRDeviceSettingsScreenState::stopListeningNow()
{
    return doListen(QPointer(this), false);
}

// Starts or stops a listen that is not tied to a key, so captures fill learned_ without becoming
// candidates.
QCoro::Task<> IRDeviceSettingsScreenState::doListen(QPointer<IRDeviceSettingsScreenState> self, bool on)
{
    if (!self || !self->hub_ || self->controllerId_.isEmpty())
        co_return;
    bool ok = false;
    try {
        auto task = on ? self->hub_->irListenStart(self->controllerId_) : self->hub_->irListenStop(self->controllerId_);
        co_await task;
        ok = true;
    } catch (...) {
    }
    if (!self || !ok)
        co_return;
    // Changed only once the hub has accepted the call; after a failure the flag and the list stay
    // as they were.
    self->listening_ = on;
    // A new listen starts with an empty list. Stopping keeps the captures, so they can still be
    // saved under a key.
    if (on)
        self->learned_.clear();
    emit self->changed();
}

// --- closing -------------------------------------------------------------------

QCoro::Task<> IRDeviceSettingsScreenState::closeNow()
{
    if (closed_ || !hub_)
        co_return;
    // Set, and hub_ emptied, before the wait: if the screen is destroyed meanwhile, the destructor
    // returns at once and the client is not shut down twice. Coroutines that begin later find no
    // client and stop.
    closed_ = true;
    SignalRService* hub = hub_;
    hub_ = nullptr;
    // Without a parent the client is no longer deleted along with the screen; shutDown now has to
    // delete it.
    hub->setParent(nullptr);
    co_await shutDown(hub, controllerId_, listening_ || learningKey_.has_value());
}

QCoro::Task<> IRDeviceSettingsScreenState::shutDown(SignalRService* hub, QString controllerId, bool stopListen)
{
    // Follows the client rather than the screen, so a client deleted during a wait is noticed
    // before it is used again.
    QPointer<SignalRService> guard(hub);
    if (stopListen && !controllerId.isEmpty()) {
        // The stop has to go out before dispose(), while the connection is still there to carry
        // it. Failures are ignored, because closing has to go on to the end.
        auto stopping = hub->irListenStop(controllerId);
        co_await ignoreFailure(std::move(stopping));
    }
    if (guard) {
        auto disposing = hub->dispose();
        co_await ignoreFailure(std::move(disposing));
    }
    // The client has no parent by now, so this is where it is freed. Deleting null does nothing,
    // which covers a client that is already gone.
    delete guard.data();
}

}  // namespace casoru
