#include "app/features/location/presentation/permission_preprompt_state.h"

#include <QPointer>

#include <exception>
#include <optional>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/platform/location_permission.h"
#include "app/platform/notification_permission.h"
#include "app/platform/preferences_store.h"

namespace casoru {

PermissionPrepromptState::PermissionPrepromptState(QObject* parent) : QObject(parent) {}

void PermissionPrepromptState::setKind(const QString& kind)
{
    if (kind == kind_)
        return;
    kind_ = kind;
    emit kindChanged();
}

QString PermissionPrepromptState::preferenceKey() const
{
    return QString::fromLatin1(isLocation() ? kLocationKey : kPushKey);
}

bool PermissionPrepromptState::isSuppressed(const QString& key, const QDateTime& now)
{
    std::optional<qint64> at;
    try {
        // Only a whole number is a moment; text such as "abc" reads as none.
        at = PreferencesStore::instance().getInt(key);
    } catch (const std::exception&) {
        return false;
    }
    if (!at)
        return false;
    // Whole hours, cut toward zero; a moment ahead of now gives a negative
    // count and keeps the sheet silent.
    const qint64 hours = (now.toMSecsSinceEpoch() - *at) / (3600 * 1000);
    return hours < kSilenceHours;
}

QCoro::Task<bool> PermissionPrepromptState::mayShow()
{
    if (isSuppressed(preferenceKey(), Clock::instance().now()))
        co_return false;
    bool given = false;
    try {
        if (isLocation())
            given = ServiceRegistry::current().get<LocationPermission>().status() == LocationPermission::Status::always;
        else
            given = ServiceRegistry::current().get<NotificationPermission>().status() ==
                NotificationPermission::Status::granted;
    } catch (const std::exception&) {
        // A permission that cannot be read is not known to be given.
        given = false;
    }
    co_return !given;
}

QCoro::Task<> PermissionPrepromptState::request()
{
    if (isLocation()) {
        LocationPermission& p = ServiceRegistry::current().get<LocationPermission>();
        co_await p.requestAfterPrePrompt();
        co_return;
    }
    NotificationPermission& n = ServiceRegistry::current().get<NotificationPermission>();
    co_await n.request();
}

void PermissionPrepromptState::check(const QJSValue& then)
{
    spawnGuarded(
        [self = QPointer(this), then]() -> QCoro::Task<> {
            if (!self)
                co_return;
            const bool show = co_await self->mayShow();
            if (self && then.isCallable())
                then.call({QJSValue(show)});
        },
        QStringLiteral("preprompt.check"));
}

void PermissionPrepromptState::accept(const QJSValue& then)
{
    spawnGuarded(
        [self = QPointer(this), then]() -> QCoro::Task<> {
            if (!self)
                co_return;
            // The request's own failure still ends the wait of the caller.
            try {
                co_await self->request();
            } catch (const std::exception&) {
            }
            if (self && then.isCallable())
                then.call();
        },
        QStringLiteral("preprompt.accept"));
}

void PermissionPrepromptState::suppress()
{
    try {
        PreferencesStore::instance().setInt(preferenceKey(), Clock::instance().nowMs());
    } catch (const std::exception&) {
        // The sheet then asks again next time, which is no harm.
    }
}

}  // namespace casoru
