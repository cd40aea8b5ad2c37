#include "app/features/privacy/presentation/what_leaves_my_home_screen_state.h"

#include <QUrl>

#include <exception>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/privacy/data/analytics_consent_gate.h"
#include "app/platform/app_config.h"
#include "app/services/location_consent_gate.h"
#include "app/services/user_location_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/user_service.h"

namespace casoru {
namespace {

LocationConsentGate& locationGate()
{
    return ServiceRegistry::current().get<LocationConsentGate>();
}

}  // namespace

WhatLeavesMyHomeScreenState::WhatLeavesMyHomeScreenState(QObject* parent)
    : QObject(parent), apiHost_(hostOf(apiBaseUrl()))
{
    // Redrawn whenever a consent or the sharing state turns, also when
    // another page turned it while this one is open.
    connect(&AnalyticsConsentGate::instance(), &StoredConsentFlag::enabledChanged, this,
            &WhatLeavesMyHomeScreenState::changed);
    connect(&locationGate(), &StoredConsentFlag::enabledChanged, this, &WhatLeavesMyHomeScreenState::changed);
    connect(&UserLocationService::instance(), &UserLocationService::sharingStateChanged, this,
            &WhatLeavesMyHomeScreenState::changed);
}

WhatLeavesMyHomeScreenState::~WhatLeavesMyHomeScreenState() = default;

void WhatLeavesMyHomeScreenState::componentComplete()
{
    // The switches show the stored choices; a store that cannot be read
    // reads as off. A loaded value that differs tells through the gate.
    spawnGuarded(
        []() -> QCoro::Task<> {
            co_await AnalyticsConsentGate::instance().ensureLoaded();
            co_await locationGate().ensureLoaded();
        }(),
        QStringLiteral("privacy.consents"));
    if (!autoLoad_)
        return;
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("privacy.settings"));
    // The row counts the people who can see the user now, not whoever was
    // counted when the sharing state was last fetched this run.
    spawnGuarded(refreshSharing(QPointer(this)), QStringLiteral("privacy.sharing"));
}

QCoro::Task<> WhatLeavesMyHomeScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> WhatLeavesMyHomeScreenState::doLoad(QPointer<WhatLeavesMyHomeScreenState> self)
{
    std::optional<UserSettings> loaded;
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = session.userId.value_or(QString());
        if (!userId.isEmpty())
            loaded = co_await SettingsService::get(userId);
    } catch (const std::exception&) {
        // The page shows no error of its own: the push row says where it is
        // managed and every switch stays usable.
        loaded.reset();
    }
    if (!self)
        co_return;
    if (loaded)
        self->settings_ = loaded;
    self->settingsLoaded_ = true;
    emit self->changed();
}

WhatLeavesMyHomeScreenState::PushState WhatLeavesMyHomeScreenState::pushState() const
{
    if (!settingsLoaded_)
        return Checking;
    if (!settings_)
        return Managed;
    return settings_->allowPushNotification ? PushOn : PushOff;
}

QString WhatLeavesMyHomeScreenState::pushSubtitle() const
{
    switch (pushState()) {
    case Checking: return QString::fromUtf8(kPushChecking);
    case Managed: return QString::fromUtf8(kPushManaged);
    case PushOn: return QString::fromUtf8(kPushOn);
    case PushOff: break;
    }
    return QString::fromUtf8(kPushOff);
}

bool WhatLeavesMyHomeScreenState::analyticsOn() const
{
    return AnalyticsConsentGate::instance().enabled();
}

QString WhatLeavesMyHomeScreenState::analyticsSubtitle() const
{
    // This desktop build has no analytics platform behind the consent, so
    // the "on" text says only what the user allowed, never that stats go out.
    return QString::fromUtf8(analyticsOn() ? kAnalyticsOn : kAnalyticsOff);
}

bool WhatLeavesMyHomeScreenState::locationOn() const
{
    return locationGate().enabled();
}

QString WhatLeavesMyHomeScreenState::locationSubtitle() const
{
    return QString::fromUtf8(locationOn() ? kLocationOn : kLocationOff);
}

QString WhatLeavesMyHomeScreenState::sharingSubtitle() const
{
    const LocationSharingState& state = UserLocationService::instance().sharingState();
    return sharingText(state.sharingEnabled, int(state.activeConsumers().size()));
}

QString WhatLeavesMyHomeScreenState::sharingText(bool sharingEnabled, int activePeople)
{
    if (!sharingEnabled || activePeople < 1)
        return QString::fromUtf8(kSharingOff);
    return QStringLiteral("%1 %2 can see your location.")
        .arg(activePeople)
        .arg(activePeople == 1 ? QStringLiteral("person") : QStringLiteral("people"));
}

QString WhatLeavesMyHomeScreenState::hostOf(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (url.isValid() && !url.host().isEmpty())
        return url.host();
    return address;
}

QString WhatLeavesMyHomeScreenState::deviceControlSubtitle() const
{
    return QStringLiteral("Needed to control your devices and sync between phones. Server: %1.").arg(apiHost_);
}

void WhatLeavesMyHomeScreenState::setAnalyticsEnabled(bool value)
{
    spawnGuarded(AnalyticsConsentGate::instance().setEnabled(value), QStringLiteral("privacy.analytics"));
}

void WhatLeavesMyHomeScreenState::setLocationTracking(bool value)
{
    spawnGuarded(doLocationTracking(QPointer(this), value), QStringLiteral("privacy.tracking"));
}

QCoro::Task<> WhatLeavesMyHomeScreenState::setLocationTrackingNow(bool value)
{
    return doLocationTracking(QPointer(this), value);
}

QCoro::Task<> WhatLeavesMyHomeScreenState::doLocationTracking(QPointer<WhatLeavesMyHomeScreenState> self, bool value)
{
    if (!self)
        co_return;
    const bool withServer = self->settings_.has_value();
    // The local consent goes first and stays whatever the server answers:
    // the tracking service follows it, so "off" stops collection at once
    // even when the save below fails or there is nothing to save to.
    co_await locationGate().setEnabled(value);
    if (!withServer)
        co_return;
    bool applied = false;
    try {
        // Asks for the permission when turning on and tells the user what
        // failed; the server's flag changes only when it answers true.
        applied = co_await UserLocationService::instance().setTrackingEnabledByUser(value);
    } catch (const std::exception&) {
        applied = false;
    }
    if (!self || !applied || !self->settings_)
        co_return;
    self->settings_->trackUserLocation = value;
    emit self->changed();
}

void WhatLeavesMyHomeScreenState::openLocationSharing()
{
    NavigatorState* nav = NavigatorState::root();
    if (!nav)
        return;
    if (Route* route = nav->pushScreen(QStringLiteral("LocationSharingSettingsScreen")))
        connect(route, &Route::finished, this,
                [this] { spawnGuarded(refreshSharing(QPointer(this)), QStringLiteral("privacy.sharing")); });
}

QCoro::Task<> WhatLeavesMyHomeScreenState::refreshSharing(QPointer<WhatLeavesMyHomeScreenState> self)
{
    if (!self)
        co_return;
    // A failure keeps the state it had; the service says nothing either.
    co_await UserLocationService::instance().refreshSharingState();
    if (self)
        emit self->changed();
}

void WhatLeavesMyHomeScreenState::openPushSettings()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushScreen(QStringLiteral("SettingsScreen"), {{QStringLiteral("focus"), QStringLiteral("push")}});
}

void WhatLeavesMyHomeScreenState::openAiProvider()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushScreen(QStringLiteral("AiProviderScreen"));
}

}  // namespace casoru
