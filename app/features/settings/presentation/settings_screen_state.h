#pragma once
// The logic of SettingsScreen.qml, the hub every preference is reached from:
// the server-side switches (loaded once per opening, each change saved at
// once), the "Face ID login" switch read from the credential store, whether
// the "Phone Lines" row shows, and the focused open that slides a row into
// view and flashes it.
//
//   SettingsScreenState { id: st; focusRow: "push" }   // from the route's arguments
//   st.setAiHistory(true)        // moves at once; a refused save only says so
//   st.setTrackUserLocation(on)  // moves only when the change went through
//
// The slide and the flash run on the Clock: once the list is laid out the
// view says whether the row is there (focusRowMeasured) and then follows
// scrollProgress, placing the row by scrollTarget where it stands at that
// step, so a section above it that grows meanwhile does not leave it short.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/settings/domain/settings_focus.h"
#include "app/shared/models/user_settings.h"

namespace casoru {

class SettingsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool useAiHistory READ useAiHistory NOTIFY changed)
    Q_PROPERTY(bool allowPush READ allowPush NOTIFY changed)
    Q_PROPERTY(bool showVoiceButton READ showVoiceButton NOTIFY changed)
    Q_PROPERTY(bool allowChatNotification READ allowChatNotification NOTIFY changed)
    Q_PROPERTY(bool trackUserLocation READ trackUserLocation NOTIFY changed)
    Q_PROPERTY(bool faceIdLogin READ faceIdLogin NOTIFY changed)
    Q_PROPERTY(bool hasCompany READ hasCompany NOTIFY hasCompanyChanged)
    // "push", "location" or empty; read when the screen is complete.
    Q_PROPERTY(QString focusRow READ focusName WRITE setFocusName NOTIFY focusChanged)
    Q_PROPERTY(bool pushHighlighted READ pushHighlighted NOTIFY highlightChanged)
    Q_PROPERTY(bool locationHighlighted READ locationHighlighted NOTIFY highlightChanged)
    // False: nothing loads by itself (tests drive loadNow).
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    enum Phase { Loading, Loaded, Failed };
    Q_ENUM(Phase)

    static constexpr qint64 kScrollMs = 350;
    static constexpr qint64 kFlashMs = 1400;
    static constexpr qint64 kScrollTickMs = 16;
    static constexpr double kFocusAlignment = 0.3;
    static constexpr const char* kUpdateFailed = "Failed to update setting";
    static constexpr const char* kFaceIdNeedsPassword = "Please login with password once to enable Face ID";

    explicit SettingsScreenState(QObject* parent = nullptr);
    ~SettingsScreenState() override;

    Phase phase() const { return phase_; }
    QString errorText() const { return errorText_; }
    bool useAiHistory() const { return settings_.useVekAiAgentHistory; }
    bool allowPush() const { return settings_.allowPushNotification; }
    bool showVoiceButton() const { return settings_.showVoiceButton; }
    bool allowChatNotification() const { return settings_.allowChatNotification; }
    bool trackUserLocation() const { return settings_.trackUserLocation; }
    bool faceIdLogin() const { return faceIdLogin_; }
    bool hasCompany() const;
    QString focusName() const { return focus_ ? settingsFocusName(*focus_) : QString(); }
    void setFocusName(const QString& name);
    std::optional<SettingsFocus> focus() const { return focus_; }
    std::optional<SettingsFocus> highlighted() const { return highlighted_; }
    bool pushHighlighted() const { return highlighted_ == SettingsFocus::push; }
    bool locationHighlighted() const { return highlighted_ == SettingsFocus::location; }
    bool scrolling() const { return scrolling_; }

    void classBegin() override {}
    void componentComplete() override;

    QCoro::Task<> loadNow();

    Q_INVOKABLE void setAiHistory(bool value);
    Q_INVOKABLE void setAllowPush(bool value);
    Q_INVOKABLE void setShowVoiceButton(bool value);
    Q_INVOKABLE void setAllowChatNotification(bool value);
    Q_INVOKABLE void setTrackUserLocation(bool value);
    Q_INVOKABLE void setFaceIdLogin(bool value);
    // The awaitable forms of the two switches whose work goes on after the save.
    QCoro::Task<> allowPushNow(bool value);
    QCoro::Task<> trackUserLocationNow(bool value);

    // After the frame that laid the list out: found false (no row after a
    // failed load) skips the slide and goes on to the flash.
    Q_INVOKABLE void focusRowMeasured(bool found);
    // Where a row at rowTop (in the list's content) must bring the list so
    // that the row stands at the alignment's share of the viewport from its
    // top, within how far the list can go.
    Q_INVOKABLE static qreal scrollTarget(qreal rowTop, qreal viewportHeight, qreal maxContentY);

signals:
    void changed();
    void hasCompanyChanged();
    void focusChanged();
    void highlightChanged();
    // The load ended with a focus to show: measure the row after the next frame.
    void focusRowRequested();
    // One step of the slide: the eased share of the way, 0 to 1.
    void scrollProgress(qreal progress);

private:
    using Setter = QCoro::Task<bool> (*)(QString, bool);

    static QCoro::Task<> doLoad(QPointer<SettingsScreenState> self);
    static QCoro::Task<> update(QPointer<SettingsScreenState> self, Setter setter, bool value);
    static QCoro::Task<> doAllowPush(QPointer<SettingsScreenState> self, bool value);
    static QCoro::Task<> doTrack(QPointer<SettingsScreenState> self, bool value);
    static QCoro::Task<> doFaceIdOff(QPointer<SettingsScreenState> self);
    void setFlag(bool UserSettings::*flag, bool value, Setter setter, const char* where);
    // Asks the credential store again; every rebuild of the list does.
    void rebuild();
    void focusTarget();
    void scrollTick();
    void finishScroll();
    void setHighlighted(std::optional<SettingsFocus> target);

    UserSettings settings_;
    Phase phase_ = Loading;
    QString errorText_;
    bool faceIdLogin_ = false;
    int faceIdAsk_ = 0;
    bool autoLoad_ = true;
    std::optional<SettingsFocus> focus_;
    std::optional<SettingsFocus> highlighted_;
    bool scrolling_ = false;
    qint64 scrollStartedMs_ = 0;
};

}  // namespace casoru
