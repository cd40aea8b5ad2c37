#pragma once
// The logic of LocationSharingSettingsScreen.qml: the master switch, the
// default precision, and the people who may see the user's location.
//
// The screen loads once and then changes its list locally. Every change the
// server confirmed (load, switch, precision, grant, revoke) also goes to the
// tracking service's sharing state, even when it lands after the screen
// closed, so the rest of the application never shows an older state than
// the server holds. A failure leaves what the server last confirmed on
// screen and says which action failed.
//
// Requests are not queued: each tap sends its own, and each answer is
// applied on top of whatever the screen holds when it arrives.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/services/location_share.h"

namespace casoru {

class LocationSharingSettingsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool sharingEnabled READ sharingEnabled NOTIFY changed)
    // "exact" or "approximate".
    Q_PROPERTY(QString precision READ precision NOTIFY changed)
    Q_PROPERTY(QString masterSubtitle READ masterSubtitle NOTIFY changed)
    // Rows: key, userId, title, subtitle; only grants still running.
    Q_PROPERTY(casoru::RowListModel* consumers READ consumersModel CONSTANT)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    static constexpr const char* kLoadFailed = "Could not load sharing settings";
    static constexpr const char* kToggleFailed = "Failed to update sharing";
    static constexpr const char* kPrecisionFailed = "Failed to update precision";
    static constexpr const char* kGrantFailed = "Failed to grant access";
    static constexpr const char* kRevokeFailed = "Failed to revoke access";
    static constexpr qint64 kRowsTickMs = 60 * 1000;

    explicit LocationSharingSettingsScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    bool busy() const { return busyCount_ > 0; }
    bool sharingEnabled() const { return state_.sharingEnabled; }
    QString precision() const { return locationPrecisionName(state_.precision); }
    QString masterSubtitle() const;
    const LocationSharingState& state() const { return state_; }
    RowListModel* consumersModel() const { return consumers_; }

    Q_INVOKABLE void load();
    // The master switch moved to `enabled`.
    Q_INVOKABLE void toggle(bool enabled);
    // A precision pill ("exact" or "approximate") was tapped.
    Q_INVOKABLE void choosePrecision(const QString& precision);
    // The grant sheet answered: {targetUserId, precision, expiresAfterHours
    // (absent or null for no expiry)}.
    Q_INVOKABLE void grant(const QVariantMap& request);
    // The revoke dialog was confirmed for this user id.
    Q_INVOKABLE void revoke(const QString& userId);
    // The title of the revoke dialog for a row's user id.
    Q_INVOKABLE QString revokeTitle(const QString& userId) const;

    // The awaitable forms, for tests.
    QCoro::Task<> loadNow();
    QCoro::Task<> toggleNow(bool enabled);
    QCoro::Task<> choosePrecisionNow(LocationSharingPrecision precision);
    QCoro::Task<> grantNow(QString target, LocationSharingPrecision precision, std::optional<int> hours);
    QCoro::Task<> revokeNow(QString userId);

    // A consumer's title: the display name, or the user id without one.
    static QString consumerTitle(const LocationShareConsumer& consumer);
    // "Exact location" or "Approximate location", and the time left until
    // the grant ends, cut to whole days, hours or minutes.
    static QString consumerSubtitle(const LocationShareConsumer& consumer, const QDateTime& now);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    using Change = std::function<LocationSharingState(const LocationSharingState&)>;

    static QCoro::Task<> doLoad(QPointer<LocationSharingSettingsScreenState> self);
    static QCoro::Task<> doToggle(QPointer<LocationSharingSettingsScreenState> self, bool enabled);
    static QCoro::Task<> doPrecision(QPointer<LocationSharingSettingsScreenState> self,
                                     LocationSharingPrecision precision);
    static QCoro::Task<> doGrant(QPointer<LocationSharingSettingsScreenState> self, QString target,
                                 LocationSharingPrecision precision, std::optional<int> hours);
    static QCoro::Task<> doRevoke(QPointer<LocationSharingSettingsScreenState> self, QString userId);
    // Applies a confirmed change to the screen (when it is still there) and
    // to the application's sharing state.
    static void confirm(const QPointer<LocationSharingSettingsScreenState>& self, const Change& change);
    void setState(LocationSharingState state);
    void beginBusy();
    void endBusy();
    void rebuildRows();

    bool loading_ = true;
    int busyCount_ = 0;
    LocationSharingState state_ = LocationSharingState::defaultState();
    RowListModel* consumers_;
    bool autoLoad_ = false;
};

}  // namespace casoru
