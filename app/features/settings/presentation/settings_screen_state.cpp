/*
 * Holds the state behind a settings page: it loads the user's settings, saves each switch, and
 * runs the slide that brings a requested row into view and flashes it. Most switches move at once
 * and are saved afterwards, while location tracking moves only after its service has answered. The
 * coroutines are handed a QPointer, because the page may close while they wait. Loading ends by
 * asking for the focus row, and focusRowMeasured() then starts the slide.
 */
#include "app/features/settings/presentation/settings_screen_state.h"

#include <QEasingCurve>

#include <algorithm>
#include <exception>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/services/user_location_service.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/push_registration.h"
#include "app/shared/services/secure_credentials.h"
#include "app/shared/services/user_service.h"
#include "app/shared/utils/coro_fallback.h"

namespace casoru {
namespace {

// Gives an empty string when the session has no user id.
QCoro::Task<QString> settingsUserId()
{
    const SessionRecord session = co_await AuthStorage::read();
    co_return session.userId.value_or(QString());
}

}  // namespace

SettingsScreenState::SettingsScreenState(QObject* parent) : QObject(parent)
{
    connect(&CompanyAccess::hasCompany(), &CompanyFlag::valueChanged, this, [this] {
        emit hasCompanyChanged();
        rebuild();
    });
}

SettingsScreenState::~SettingsScreenState() = default;

bool SettingsScreenState::hasCompany() const
{
    return CompanyAccess::hasCompany().value();
}

void SettingsScreenState::setFocusName(const QString& name)
{
    const std::optional<SettingsFocus> next = settingsFocusFromName(name);
    // Compares optionals, so going from no focus to no focus also counts as unchanged.
    if (next == focus_)
        return;
    focus_ = next;
    emit focusChanged();
}

void SettingsScreenState::componentComplete()
{
    // Not awaited: the "Phone Lines" row follows the flag whenever it turns.
    spawnGuarded(CompanyAccess::ensureLoaded(), QStringLiteral("settings.company"));
    if (autoLoad_)
        spawnGuarded(doLoad(QPointer(this)), QStringLiteral("settings.load"));
}

QCoro::Task<> SettingsScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> SettingsScreenState::doLoad(QPointer<SettingsScreenState> self)
{
    if (!self)
        co_return;
    self->phase_ = Loading;
    self->errorText_.clear();
    emit self->changed();
    QString failure;
    bool failed = false;
    try {
        const QString userId = co_await settingsUserId();
        const UserSettings loaded = co_await SettingsService::get(userId);
        // Only the page's copy depends on self. The tracking sync below uses the local value and
        // goes ahead even if the page has closed.
        if (self)
            self->settings_ = loaded;
        // The tracking service follows the server's flag on every opening.
        co_await UserLocationService::instance().syncFromServer(loaded.trackUserLocation);
    } catch (const ApiException& e) {
        failed = true;
        failure = e.message();
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failed) {
        self->phase_ = Failed;
        // An error without a text of its own still gets a line to show.
        self->errorText_ = failure.isEmpty() ? QStringLiteral("Couldn't load your settings.") : failure;
    } else {
        self->phase_ = Loaded;
    }
    emit self->changed();
    self->rebuild();
    // Comes last, after changed has announced the new phase, and also runs when the load failed.
    self->focusTarget();
}

// Saves one flag and reports a failure to the user. A setter that answers false and one that
// throws are treated alike, and so is a failure to read the session. No message appears once the
// page is gone.
QCoro::Task<> SettingsScreenState::update(QPointer<SettingsScreenState> self, Setter setter, bool value)
{
    bool saved = false;
    try {
        const QString userId = co_await settingsUserId();
        saved = co_await setter(userId, value);
    } catch (const std::exception&) {
        saved = false;
    }
    if (!self)
        co_return;
    // The switch stays where the user put it; the next opening shows the
    // server's value again.
    if (!saved)
        MessageService::show(QString::fromLatin1(kUpdateFailed));
}

// Shared path of the plain switches: the member pointer picks the field, which changes and is
// announced before the save starts. The setter must be the service call for that same field.
void SettingsScreenState::setFlag(bool UserSettings::*flag, bool value, Setter setter, const char* where)
{
    settings_.*flag = value;
    emit changed();
    rebuild();
    spawnGuarded(update(QPointer(this), setter, value), QString::fromLatin1(where));
}

void SettingsScreenState::setAiHistory(bool value)
{
    setFlag(&UserSettings::useVekAiAgentHistory, value, &SettingsService::setAiHistory, "settings.aiHistory");
}

void SettingsScreenState::setShowVoiceButton(bool value)
{
    setFlag(&UserSettings::showVoiceButton, value, &SettingsService::setShowVoiceButton, "settings.voiceButton");
}

void SettingsScreenState::setAllowChatNotification(bool value)
{
    setFlag(&UserSettings::allowChatNotification, value, &SettingsService::setAllowChatNotification,
            "settings.chatNotification");
}

void SettingsScreenState::setAllowPush(bool value)
{
    spawnGuarded(doAllowPush(QPointer(this), value), QStringLiteral("settings.push"));
}

QCoro::Task<> SettingsScreenState::allowPushNow(bool value)
{
    return doAllowPush(QPointer(this), value);
}

QCoro::Task<> SettingsScreenState::doAllowPush(QPointer<SettingsScreenState> self, bool value)
{
    if (!self)
        co_return;
    self->settings_.allowPushNotification = value;
    emit self->changed();
    self->rebuild();
    // Awaited before the registration is touched, so the two steps do not overlap. It catches its
    // own exceptions, so a failed save still lets the code below run.
    co_await update(self, &SettingsService::setAllowPush, value);
    // The device's registration follows the switch whatever the save
    // answered, and also when the page closed meanwhile.
    const QString userId = co_await settingsUserId();
    // Without a user there is nobody to register or unregister the device for.
    if (userId.isEmpty())
        co_return;
    if (value)
        co_await registerPushToken(userId);
    else
        co_await unregisterPushToken(userId);
}

void SettingsScreenState::setTrackUserLocation(bool value)
{
    spawnGuarded(doTrack(QPointer(this), value), QStringLiteral("settings.track"));
}

QCoro::Task<> SettingsScreenState::trackUserLocationNow(bool value)
{
    return doTrack(QPointer(this), value);
}

QCoro::Task<> SettingsScreenState::doTrack(QPointer<SettingsScreenState> self, bool value)
{
    if (!self)
        co_return;
    // The service asks for the permission, saves and tells the user what
    // failed; the switch moves only with what went through.
    bool applied = false;
    try {
        applied = co_await UserLocationService::instance().setTrackingEnabledByUser(value);
    } catch (const std::exception&) {
        applied = false;
    }
    if (!self)
        co_return;
    // If turning tracking on is refused, value is true and the flag becomes false, its place
    // before the tap. The emit then makes the page read it again.
    self->settings_.trackUserLocation = applied ? value : !value;
    emit self->changed();
    self->rebuild();
}

void SettingsScreenState::setFaceIdLogin(bool value)
{
    // Saved credentials come only from a password sign-in that saves them.
    if (value) {
        MessageService::show(QString::fromLatin1(kFaceIdNeedsPassword));
        return;
    }
    spawnGuarded(doFaceIdOff(QPointer(this)), QStringLiteral("settings.faceId"));
}

QCoro::Task<> SettingsScreenState::doFaceIdOff(QPointer<SettingsScreenState> self)
{
    co_await ignoreFailure(SecureCredentials::clear());
    // The failure of clear() is ignored, so the storage is asked again instead of assuming that
    // the credentials are gone.
    if (self)
        self->rebuild();
}

// Reads again whether credentials are saved, and announces the answer only if it differs from the
// one held. Callers do not wait for it.
void SettingsScreenState::rebuild()
{
    // If question 2 is asked before question 1 is answered, the counter stands at 2 and answer 1
    // is dropped, whichever comes first.
    const int ask = ++faceIdAsk_;
    spawnGuarded(
        [self = QPointer(this), ask]() -> QCoro::Task<> {
            const bool saved = co_await orFallback(SecureCredentials::hasSavedCredentials(), false);
            // Only the latest question counts: an older answer may come last.
            if (!self || ask != self->faceIdAsk_ || saved == self->faceIdLogin_)
                co_return;
            self->faceIdLogin_ = saved;
            emit self->changed();
        },
        QStringLiteral("settings.faceIdRead"));
}

void SettingsScreenState::focusTarget()
{
    if (focus_)
        emit focusRowRequested();
}

// Places the row kFocusAlignment of the viewport's height below its top edge, kept within the
// range that can be scrolled. Content shorter than the viewport may give a maxContentY of -40; it
// is raised to 0 because std::clamp needs an upper bound no lower than the lower one.
qreal SettingsScreenState::scrollTarget(qreal rowTop, qreal viewportHeight, qreal maxContentY)
{
    return std::clamp(rowTop - kFocusAlignment * viewportHeight, qreal(0), std::max(qreal(0), maxContentY));
}

void SettingsScreenState::focusRowMeasured(bool found)
{
    // A second measurement during a slide is ignored; it would otherwise restart the clock and run
    // two chains of ticks.
    if (!focus_ || scrolling_)
        return;
    if (!found) {
        // With no row to slide to, the highlight is still set and cleared as usual.
        finishScroll();
        return;
    }
    scrolling_ = true;
    scrollStartedMs_ = Clock::instance().monotonicMs();
    scrollTick();
}

// Progress comes from the time elapsed, not from the number of ticks, so late timers do not
// lengthen the slide. A quarter of the way through, the easing gives 2 * 0.25 * 0.25 = 0.125.
void SettingsScreenState::scrollTick()
{
    const qint64 elapsed = std::clamp<qint64>(Clock::instance().monotonicMs() - scrollStartedMs_, 0, kScrollMs);
    emit scrollProgress(QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(qreal(elapsed) / kScrollMs));
    // Progress 1 has already been emitted at this point, so the row is in place before the
    // highlight begins.
    if (elapsed >= kScrollMs) {
        scrolling_ = false;
        finishScroll();
        return;
    }
    // The last step lands on the slide's end, not a tick past it.
    Clock::singleShot(std::min(kScrollTickMs, kScrollMs - elapsed), this, [this] { scrollTick(); });
}

// Highlights the focus held at this moment and sets the timer that clears it again after kFlashMs.
void SettingsScreenState::finishScroll()
{
    setHighlighted(focus_);
    Clock::singleShot(kFlashMs, this, [this] { setHighlighted(std::nullopt); });
}

void SettingsScreenState::setHighlighted(std::optional<SettingsFocus> target)
{
    if (highlighted_ == target)
        return;
    highlighted_ = target;
    emit highlightChanged();
}

}  // namespace casoru
