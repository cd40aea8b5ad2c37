#pragma once
// The logic of WhatLeavesMyHomeScreen.qml, the privacy overview: every kind
// of data that can leave this computer, with the two local consent switches
// and the rows that lead to push, location sharing and the AI provider.
//
//   WhatLeavesMyHomeScreenState { id: st }
//   st.setLocationTracking(false)  // the local consent first, then the server
//   st.openLocationSharing()       // after the one-time explanation
//
// The texts live here so a test reads what the page shows; the analytics,
// location and sharing rows follow their sources while the page is open.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/shared/models/user_settings.h"

namespace casoru {

class WhatLeavesMyHomeScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool settingsLoaded READ settingsLoaded NOTIFY changed)
    Q_PROPERTY(bool hasSettings READ hasSettings NOTIFY changed)
    Q_PROPERTY(PushState pushState READ pushState NOTIFY changed)
    Q_PROPERTY(QString pushSubtitle READ pushSubtitle NOTIFY changed)
    Q_PROPERTY(bool pushPillOn READ pushPillOn NOTIFY changed)
    Q_PROPERTY(bool pushPillUnknown READ pushPillUnknown NOTIFY changed)
    Q_PROPERTY(bool analyticsOn READ analyticsOn NOTIFY changed)
    Q_PROPERTY(QString analyticsSubtitle READ analyticsSubtitle NOTIFY changed)
    Q_PROPERTY(bool locationOn READ locationOn NOTIFY changed)
    Q_PROPERTY(QString locationSubtitle READ locationSubtitle NOTIFY changed)
    Q_PROPERTY(QString sharingSubtitle READ sharingSubtitle NOTIFY changed)
    Q_PROPERTY(QString apiHost READ apiHost CONSTANT)
    Q_PROPERTY(QString deviceControlSubtitle READ deviceControlSubtitle CONSTANT)
    // False: nothing loads by itself (tests drive loadNow).
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    enum PushState { Checking, Managed, PushOn, PushOff };
    Q_ENUM(PushState)

    static constexpr const char* kAnalyticsOn =
        "On \u2014 you allow anonymous usage stats; this desktop app sends none yet.";
    static constexpr const char* kAnalyticsOff = "Off \u2014 no usage stats leave this device.";
    static constexpr const char* kLocationOn =
        "On \u2014 your location is shared for presence and geo-automation features.";
    static constexpr const char* kLocationOff = "Off \u2014 your location is not collected from this device.";
    static constexpr const char* kSharingOff = "Off \u2014 your location is not shared with anyone.";
    static constexpr const char* kPushChecking = "Checking\u2026";
    static constexpr const char* kPushManaged = "Managed in Settings.";
    static constexpr const char* kPushOn = "On \u2014 a push token is registered so alerts can reach you.";
    static constexpr const char* kPushOff = "Off \u2014 no push token is registered.";

    explicit WhatLeavesMyHomeScreenState(QObject* parent = nullptr);
    ~WhatLeavesMyHomeScreenState() override;

    bool settingsLoaded() const { return settingsLoaded_; }
    bool hasSettings() const { return settings_.has_value(); }
    const std::optional<UserSettings>& settings() const { return settings_; }
    PushState pushState() const;
    QString pushSubtitle() const;
    bool pushPillOn() const { return pushState() == PushOn; }
    bool pushPillUnknown() const { return pushState() == Checking || pushState() == Managed; }
    bool analyticsOn() const;
    QString analyticsSubtitle() const;
    bool locationOn() const;
    QString locationSubtitle() const;
    QString sharingSubtitle() const;
    QString apiHost() const { return apiHost_; }
    QString deviceControlSubtitle() const;

    // The host part of an address; the whole text when it has none.
    static QString hostOf(const QString& address);
    // "1 person can see your location.", "3 people …", or the off text.
    static QString sharingText(bool sharingEnabled, int activePeople);

    Q_INVOKABLE void setAnalyticsEnabled(bool value);
    Q_INVOKABLE void setLocationTracking(bool value);
    // Pushes the sharing page (the view shows the explanation first) and
    // reloads the sharing state once it closes.
    Q_INVOKABLE void openLocationSharing();
    Q_INVOKABLE void openPushSettings();
    Q_INVOKABLE void openAiProvider();

    QCoro::Task<> loadNow();
    QCoro::Task<> setLocationTrackingNow(bool value);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<WhatLeavesMyHomeScreenState> self);
    static QCoro::Task<> doLocationTracking(QPointer<WhatLeavesMyHomeScreenState> self, bool value);
    static QCoro::Task<> refreshSharing(QPointer<WhatLeavesMyHomeScreenState> self);

    std::optional<UserSettings> settings_;
    bool settingsLoaded_ = false;
    bool autoLoad_ = true;
    QString apiHost_;
};

}  // namespace casoru
