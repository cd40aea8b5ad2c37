/*
 * Runs the location sharing settings: each action calls the server in a static coroutine and, on
 * success, passes confirm() a function that turns the old state into the new one. confirm()
 * applies it to the screen and to UserLocationService, and setState() rebuilds the rows. The
 * coroutines hold the screen only through a QPointer and test it again after the wait, since it
 * may be destroyed before the answer comes. A timer rebuilds the rows from the same state without
 * asking the server.
 */
#include "app/features/location/presentation/location_sharing_settings_screen_state.h"

#include <exception>
#include <utility>

#include "app/core/clock.h"
#include "app/core/screen_action.h"
#include "app/observability/message_service.h"
#include "app/services/user_location_service.h"

namespace casoru {
namespace {

// The match is case-sensitive, and whatever is not exactly "approximate", an empty name included,
// gives exact.
LocationSharingPrecision sharingPrecisionFrom(const QString& name)
{
    return name == QLatin1String("approximate") ? LocationSharingPrecision::approximate
                                                : LocationSharingPrecision::exact;
}

}  // namespace

LocationSharingSettingsScreenState::LocationSharingSettingsScreenState(QObject* parent)
    : QObject(parent),
      consumers_(new RowListModel(
          {QStringLiteral("key"), QStringLiteral("userId"), QStringLiteral("title"), QStringLiteral("subtitle")},
          QStringLiteral("key"), this))
{
    // The time left counts down on screen, and a grant that ends leaves the
    // list, without waiting for the next change.
    auto* tick = new ClockTimer(this);
    // One minute is also the smallest unit consumerSubtitle() shows, so a shorter tick would
    // mostly rebuild identical rows.
    tick->setInterval(kRowsTickMs);
    connect(tick, &ClockTimer::timeout, this, &LocationSharingSettingsScreenState::rebuildRows);
    tick->start();
}

// QML has set the properties by now. In the constructor autoLoad_ would still hold its default,
// false.
void LocationSharingSettingsScreenState::componentComplete()
{
    if (autoLoad_)
        load();
}

QString LocationSharingSettingsScreenState::masterSubtitle() const
{
    return state_.sharingEnabled ? QStringLiteral("People you invite can see where you are.")
                                 : QString::fromUtf8("Off — your location is not shared with anyone.");
}

QString LocationSharingSettingsScreenState::consumerTitle(const LocationShareConsumer& consumer)
{
    return consumer.displayName.isEmpty() ? consumer.userId : consumer.displayName;
}

QString LocationSharingSettingsScreenState::consumerSubtitle(const LocationShareConsumer& consumer,
                                                             const QDateTime& now)
{
    QString text = consumer.precision == LocationSharingPrecision::approximate ? QStringLiteral("Approximate location")
                                                                               : QStringLiteral("Exact location");
    if (!consumer.expiresAt)
        return text;
    const qint64 leftMs = now.msecsTo(*consumer.expiresAt);
    // At the very moment of expiry leftMs is 0 and the row reads "Expires in 0m"; one millisecond
    // later it reads "Expired".
    if (leftMs < 0)
        return text + QString::fromUtf8(" · Expired");
    // Cut, not rounded: 90 minutes left is "1h", 40 seconds "0m".
    const qint64 minutes = leftMs / 60000;
    // The largest unit that fits wins: 1439 minutes read "23h", 1440 read "1d", and 2879 still
    // read "1d".
    if (minutes >= 24 * 60)
        return text + QString::fromUtf8(" · Expires in %1d").arg(minutes / (24 * 60));
    if (minutes >= 60)
        return text + QString::fromUtf8(" · Expires in %1h").arg(minutes / 60);
    return text + QString::fromUtf8(" · Expires in %1m").arg(minutes);
}

// Searches every grant held, not only the rows on screen, so a grant that ran out while its dialog
// was opening still gives a name. An id that is not found is shown as it is.
QString LocationSharingSettingsScreenState::revokeTitle(const QString& userId) const
{
    for (const LocationShareConsumer& c : state_.consumers) {
        if (c.userId == userId)
            return QStringLiteral("Stop sharing with %1?").arg(consumerTitle(c));
    }
    return QStringLiteral("Stop sharing with %1?").arg(userId);
}

// The rows are rebuilt before the signal, so a handler of `changed` finds the list and the
// properties in step.
void LocationSharingSettingsScreenState::setState(LocationSharingState state)
{
    state_ = std::move(state);
    rebuildRows();
    emit changed();
}

void LocationSharingSettingsScreenState::rebuildRows()
{
    // One moment serves both the filter and the subtitles; two readings of the clock could let a
    // grant pass the filter and then read "Expired".
    const QDateTime now = Clock::instance().now();
    QList<QVariantMap> rows;
    int n = 0;
    // The same person may hold two grants: each row is its own.
    for (const LocationShareConsumer& c : state_.activeConsumers(now)) {
        // The number is the row's place in the whole list, not a count per person: u7, u7, u9 give
        // "u7#0", "u7#1", "u9#2". Keys therefore shift when an earlier row goes, and revoke()
        // needs the userId, not the key.
        rows << QVariantMap{{QStringLiteral("key"), c.userId + QLatin1Char('#') + QString::number(n++)},
                            {QStringLiteral("userId"), c.userId},
                            {QStringLiteral("title"), consumerTitle(c)},
                            {QStringLiteral("subtitle"), consumerSubtitle(c, now)}};
    }
    consumers_->setRows(std::move(rows));
}

// A count rather than a flag, because requests may overlap: with two under way the first answer
// brings it from 2 to 1 and `busy` stays true. Each call needs its endBusy() on every path where
// the screen still lives.
void LocationSharingSettingsScreenState::beginBusy()
{
    ++busyCount_;
    emit changed();
}

void LocationSharingSettingsScreenState::endBusy()
{
    if (busyCount_ > 0)
        --busyCount_;
    emit changed();
}

void LocationSharingSettingsScreenState::confirm(const QPointer<LocationSharingSettingsScreenState>& self,
                                                 const Change& change)
{
    // A screen already closed changes the application's state alone, on
    // top of what it holds now.
    UserLocationService& service = UserLocationService::instance();
    // The change is worked out once and the result kept here, so the screen and the service
    // receive the same state. It starts from the state at the time of the answer, not from the one
    // at the tap.
    const LocationSharingState next = change(self ? self->state_ : service.sharingState());
    // setState() emits `changed`, so handlers run in here; callers test their own pointer again
    // afterwards.
    if (self)
        self->setState(next);
    service.setSharingState(next);
}

void LocationSharingSettingsScreenState::load()
{
    startScreenAction<LocationSharingSettingsScreenState>(this, QStringLiteral("locationSharing.load"), &doLoad);
}

QCoro::Task<> LocationSharingSettingsScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

// load() and loadNow() both end here; only the first goes through startScreenAction(). The result
// is carried out of the try block in an optional, where empty means the request failed.
QCoro::Task<> LocationSharingSettingsScreenState::doLoad(QPointer<LocationSharingSettingsScreenState> self)
{
    if (!self)
        co_return;
    // Already true on a fresh screen; this matters when the settings are loaded again.
    self->loading_ = true;
    emit self->changed();
    std::optional<LocationSharingState> loaded;
    try {
        loaded = co_await LocationShareApi::getState();
    } catch (const std::exception&) {
    }
    // A load replaces the whole state and ignores the one passed in. It comes before the test of
    // `self` because the application's state must be updated even when the screen is gone.
    if (loaded)
        confirm(self, [&loaded](const LocationSharingState&) { return *loaded; });
    if (!self)
        co_return;
    if (!loaded)
        MessageService::show(QString::fromLatin1(kLoadFailed));
    self->loading_ = false;
    emit self->changed();
}

void LocationSharingSettingsScreenState::toggle(bool enabled)
{
    startScreenAction<LocationSharingSettingsScreenState>(
        this, QStringLiteral("locationSharing.toggle"),
        [enabled](QPointer<LocationSharingSettingsScreenState> self) { return doToggle(self, enabled); });
}

QCoro::Task<> LocationSharingSettingsScreenState::toggleNow(bool enabled)
{
    return doToggle(QPointer(this), enabled);
}

QCoro::Task<> LocationSharingSettingsScreenState::doToggle(QPointer<LocationSharingSettingsScreenState> self,
                                                           bool enabled)
{
    // The screen must exist for the request to be sent at all; only the answer may outlive it.
    if (!self)
        co_return;
    self->beginBusy();
    bool ok = false;
    try {
        co_await LocationShareApi::setSharingEnabled(enabled);
        ok = true;
    } catch (const std::exception&) {
    }
    // Only the switch is changed, so a grant confirmed while this request was under way stays in
    // the list.
    if (ok)
        confirm(self, [enabled](const LocationSharingState& s) { return s.copyWith(enabled); });
    if (!self)
        co_return;
    if (!ok) {
        MessageService::show(QString::fromLatin1(kToggleFailed));
        // The switch moved under the finger: this puts it back.
        emit self->changed();
    }
    self->endBusy();
}

void LocationSharingSettingsScreenState::choosePrecision(const QString& precision)
{
    const LocationSharingPrecision p = sharingPrecisionFrom(precision);
    startScreenAction<LocationSharingSettingsScreenState>(
        this, QStringLiteral("locationSharing.precision"),
        [p](QPointer<LocationSharingSettingsScreenState> self) { return doPrecision(self, p); });
}

QCoro::Task<> LocationSharingSettingsScreenState::choosePrecisionNow(LocationSharingPrecision precision)
{
    return doPrecision(QPointer(this), precision);
}

QCoro::Task<> LocationSharingSettingsScreenState::doPrecision(QPointer<LocationSharingSettingsScreenState> self,
                                                              LocationSharingPrecision precision)
{
    if (!self)
        co_return;
    self->beginBusy();
    // The server call takes the switch together with the precision, so the present value is sent
    // along; choosing a precision is not meant to turn sharing on or off.
    const bool enabled = self->state_.sharingEnabled;
    bool ok = false;
    try {
        co_await LocationShareApi::setSharingEnabled(enabled, precision);
        ok = true;
    } catch (const std::exception&) {
    }
    // Published like every other confirmed change, so nothing else in the
    // application goes on showing the old precision until the next load.
    if (ok)
        confirm(self, [precision](const LocationSharingState& s) {
            // The arguments are switch, consumers, precision; an empty one keeps what the state
            // has.
            return s.copyWith(std::nullopt, std::nullopt, precision);
        });
    if (!self)
        co_return;
    if (!ok)
        MessageService::show(QString::fromLatin1(kPrecisionFailed));
    self->endBusy();
}

void LocationSharingSettingsScreenState::grant(const QVariantMap& request)
{
    // A target of spaces alone counts as empty and is dropped without a request or a message.
    const QString target = request.value(QStringLiteral("targetUserId")).toString().trimmed();
    if (target.isEmpty())
        return;
    const LocationSharingPrecision precision =
        sharingPrecisionFrom(request.value(QStringLiteral("precision")).toString());
    std::optional<int> hours;
    const QVariant h = request.value(QStringLiteral("expiresAfterHours"));
    // An absent key gives an invalid value and a script null gives a null one; both leave `hours`
    // empty, meaning no expiry. A 0 is a number and is sent as 0.
    if (h.isValid() && !h.isNull())
        hours = h.toInt();
    startScreenAction<LocationSharingSettingsScreenState>(
        this, QStringLiteral("locationSharing.grant"),
        [target, precision, hours](QPointer<LocationSharingSettingsScreenState> self) {
            return doGrant(self, target, precision, hours);
        });
}

QCoro::Task<> LocationSharingSettingsScreenState::grantNow(QString target, LocationSharingPrecision precision,
                                                           std::optional<int> hours)
{
    return doGrant(QPointer(this), std::move(target), precision, hours);
}

// The target is taken by value because the coroutine runs on after its caller has returned; its
// frame keeps the copy across the wait, where a reference could dangle.
QCoro::Task<> LocationSharingSettingsScreenState::doGrant(QPointer<LocationSharingSettingsScreenState> self,
                                                          QString target, LocationSharingPrecision precision,
                                                          std::optional<int> hours)
{
    if (!self)
        co_return;
    self->beginBusy();
    std::optional<LocationShareConsumer> added;
    try {
        added = co_await LocationShareApi::grant(target, precision, hours);
    } catch (const std::exception&) {
    }
    // Appended as the server answered it, even for a person already listed:
    // a revoke removes every grant of that person at once.
    if (added) {
        // Capturing `added` by reference works only because confirm() calls the function before it
        // returns and does not store it.
        confirm(self, [&added](const LocationSharingState& s) {
            QList<LocationShareConsumer> consumers = s.consumers;
            consumers << *added;
            return s.copyWith(std::nullopt, std::move(consumers));
        });
    }
    if (!self)
        co_return;
    if (!added)
        MessageService::show(QString::fromLatin1(kGrantFailed));
    self->endBusy();
}

void LocationSharingSettingsScreenState::revoke(const QString& userId)
{
    startScreenAction<LocationSharingSettingsScreenState>(
        this, QStringLiteral("locationSharing.revoke"),
        [userId](QPointer<LocationSharingSettingsScreenState> self) { return doRevoke(self, userId); });
}

QCoro::Task<> LocationSharingSettingsScreenState::revokeNow(QString userId)
{
    return doRevoke(QPointer(this), std::move(userId));
}

// Leaves busyCount_ alone, unlike the switch, precision and grant requests, so `busy` does not
// turn on for a revoke.
QCoro::Task<> LocationSharingSettingsScreenState::doRevoke(QPointer<LocationSharingSettingsScreenState> self,
                                                           QString userId)
{
    if (!self)
        co_return;
    bool ok = false;
    try {
        co_await LocationShareApi::revoke(userId);
        ok = true;
    } catch (const std::exception&) {
    }
    if (ok) {
        confirm(self, [&userId](const LocationSharingState& s) {
            // Rebuilds the list without this id and keeps the order: revoking u1 from u1, u2, u1
            // leaves u2. Grants that have already run out are dropped as well.
            QList<LocationShareConsumer> consumers;
            for (const LocationShareConsumer& c : s.consumers) {
                if (c.userId != userId)
                    consumers << c;
            }
            return s.copyWith(std::nullopt, std::move(consumers));
        });
    }
    if (self && !ok)
        MessageService::show(QString::fromLatin1(kRevokeFailed));
}

}  // namespace casoru
