#pragma once
// What the app-wide call overlay does above every page:
// - starts the call engine and the direct-message hub once a session exists
//   (looking for one every 5 s, retrying a failed start every 6 s), and
//   again for every new session after a sign-out or an account change;
// - counts every incoming direct message as unread and shows a desktop
//   notice for it, unless its conversation is open or the window is not the
//   active one;
// - shows the incoming-call card while a one-to-one offer (before a group
//   invite) waits, and answers it: Accept takes the call with video when it
//   offers video and brings the call console up ("/dashboard/messages" with
//   {"callRestore": true}).
//
//   GlobalCallOverlayState { id: overlay; window: root.Window.window }
//   DesktopIncomingCallCard { visible: overlay.cardShown; callerName: overlay.callerLabel; ... }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace casoru {

class AppLifecycleObserver;
class CallManager;
class ClockTimer;
class DMSSignalRService;

class GlobalCallOverlayState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool cardShown READ cardShown NOTIFY changed)
    Q_PROPERTY(bool groupInvite READ groupInvite NOTIFY changed)
    Q_PROPERTY(QString callerLabel READ callerLabel NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    Q_PROPERTY(bool video READ video NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;
    static constexpr qint64 kSessionWaitMs = 5000;
    static constexpr qint64 kErrorRetryMs = 6000;

    explicit GlobalCallOverlayState(QObject* parent = nullptr);
    ~GlobalCallOverlayState() override;

    QWindow* window() const { return window_; }
    void setWindow(QWindow* window);

    bool cardShown() const { return offerShown_ || groupShown_; }
    bool groupInvite() const { return !offerShown_ && groupShown_; }
    QString callerLabel() const;
    QString avatarUrl() const { return offerShown_ ? avatarUrl_ : QString(); }
    bool video() const;

    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();

    // Which direct-message conversation is on screen; start-up hands over
    // the messages feature's answer (the widgets cannot reach it).
    using ThreadViewProbe = std::function<bool(const QString& userId)>;
    static void setThreadViewProbe(ThreadViewProbe probe);

    // A direct message as the hub hands it over.
    void handleIncomingMessage(const Json& message);
    // Whether a group invite's room information names a video call.
    static bool groupInviteIsVideo(const Json& roomInfo);

    bool initialising() const { return initialising_; }
    bool started() const { return started_; }
    bool sessionWaitActive() const;
    bool errorRetryActive() const;

signals:
    void windowChanged();
    void changed();

private:
    QCoro::Task<> ensureInitialized();
    void onSessionTick();
    QCoro::Task<> checkSession();
    void handleChange();
    QCoro::Task<> resolveIncomingCaller(QString callerId);
    QCoro::Task<> acceptIncoming();
    QCoro::Task<> acceptGroupInvite();
    void openCallConsole();
    void onHubState(bool connected);
    void onDirectMessage(const Json& message);

    QPointer<CallManager> engine_;
    QPointer<DMSSignalRService> hub_;
    QPointer<QWindow> window_;
    std::unique_ptr<AppLifecycleObserver> lifecycle_;
    ClockTimer* sessionWait_ = nullptr;
    ClockTimer* errorRetry_ = nullptr;
    bool initialising_ = false;
    bool consoleOpening_ = false;
    bool started_ = false;
    // The account the last successful start was for.
    std::optional<QString> startedFor_;
    // The session went away after a start while the engine still held its
    // hub: the next session releases it first.
    bool releaseBeforeStart_ = false;
    bool sessionGone_ = false;

    bool offerShown_ = false;
    bool groupShown_ = false;
    QString resolvingCallerId_;
    QString avatarUrl_;
};

}  // namespace casoru
