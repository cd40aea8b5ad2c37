#pragma once
// The logic of BackgroundPresenceSection.qml: whether this computer may use
// the location in the background and show notifications, and the next step
// for each (ask through the pre-prompt, or open the system settings).
//
// Both statuses are read when the section is made, whenever the
// application comes back to the foreground, and after a pre-prompt answered
// yes. A read that fails shows "—" with the "Off" pill; nothing throws into
// the page.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/platform/app_lifecycle.h"

namespace casoru {

class LocationPermission;
class NotificationPermission;
class UserLocationService;

class BackgroundPresenceSectionState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(LocationStatus locationStatus READ locationStatus NOTIFY changed)
    Q_PROPERTY(PushStatus pushStatus READ pushStatus NOTIFY changed)
    Q_PROPERTY(QString locationText READ locationText NOTIFY changed)
    // "On", "Off", or empty when a button stands instead.
    Q_PROPERTY(QString locationPill READ locationPill NOTIFY changed)
    Q_PROPERTY(QString locationButton READ locationButton NOTIFY changed)
    // "request" (the pre-prompt), "settings" (the system settings) or empty.
    Q_PROPERTY(QString locationAction READ locationAction NOTIFY changed)
    Q_PROPERTY(QString pushText READ pushText NOTIFY changed)
    Q_PROPERTY(QString pushPill READ pushPill NOTIFY changed)
    Q_PROPERTY(QString pushButton READ pushButton NOTIFY changed)
    Q_PROPERTY(QString pushAction READ pushAction NOTIFY changed)
    // Location only while the application is in use.
    Q_PROPERTY(bool degraded READ degraded NOTIFY changed)
    // The window whose return to the foreground re-reads both statuses.
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
public:
    enum class LocationStatus { unknown, always, whileInUse, denied, deniedForever, disabled };
    Q_ENUM(LocationStatus)
    enum class PushStatus { unknown, granted, denied, deniedForever };
    Q_ENUM(PushStatus)

    static constexpr const char* kSettingsFailed = "Open Settings → CaSORU to update permissions";

    explicit BackgroundPresenceSectionState(QObject* parent = nullptr);
    ~BackgroundPresenceSectionState() override;

    LocationStatus locationStatus() const { return location_; }
    PushStatus pushStatus() const { return push_; }
    QString locationText() const;
    QString locationPill() const;
    QString locationButton() const;
    QString locationAction() const;
    QString pushText() const;
    QString pushPill() const;
    QString pushButton() const;
    QString pushAction() const;
    bool degraded() const { return location_ == LocationStatus::whileInUse; }
    QWindow* window() const { return window_; }
    void setWindow(QWindow* window);

    Q_INVOKABLE void refresh();
    QCoro::Task<> refreshNow();
    // Opens this application's page in the system settings; where there is
    // none, says where to go instead.
    Q_INVOKABLE void openAppSettings();

    static LocationStatus resolveLocationStatus(LocationPermission& permission);
    static PushStatus resolvePushStatus(NotificationPermission& permission);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void windowChanged();

private:
    static QCoro::Task<> doRefresh(QPointer<BackgroundPresenceSectionState> self);
    void onLifecycle(AppLifecycleState state);

    LocationStatus location_ = LocationStatus::unknown;
    PushStatus push_ = PushStatus::unknown;
    QPointer<QWindow> window_;
    std::unique_ptr<AppLifecycleObserver> lifecycle_;
    std::optional<AppLifecycleState> lifecycleState_;
};

// Whether the location indicator of the dashboard's bar shows: while the
// tracking service tracks.
class LocationIndicatorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool tracking READ tracking NOTIFY trackingChanged)
public:
    explicit LocationIndicatorState(QObject* parent = nullptr);
    bool tracking() const;

signals:
    void trackingChanged();

private:
    QPointer<UserLocationService> service_;
};

}  // namespace casoru
