#pragma once
// The logic of UnifiedMessagesScreen.qml, the dashboard's messages tab: the
// signed-in user, start-up (profile, cached connections and conversations,
// the direct-message hub with this screen's handlers, starred ids, presence),
// the route argument that opens a chat, the application lifecycle and the
// hub's connection state. Its parts share one MessagesSession: the
// conversation list (ConversationListModel) and the open chat
// (ChatThreadController), with the hub's events (DmEventRouter), the
// composer (ComposerController) and the removal of deleted messages
// (MessageRemoval).
//
//   UnifiedMessagesScreenState screen;   // services from the composition root
//   screen.initState();                  // what the view does when it is built
//
// The hub keeps this screen's handlers bound to the screen itself, so they
// go with it: a hub event after the screen is destroyed reaches nobody. The
// hub's connection belongs to the application (warm-up connects it, sign-out
// stops it), so the screen never stops it on its way out.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/features/messages/data/call_source.h"
#include "app/features/messages/data/dm_presence.h"
#include "app/features/messages/presentation/chat_thread_controller.h"
#include "app/features/messages/presentation/composer_controller.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/dm_event_router.h"
#include "app/features/messages/presentation/message_removal.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/platform/app_lifecycle.h"

namespace casoru::messages {

class UnifiedMessagesScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool initializing READ isInitializing NOTIFY changed)
    Q_PROPERTY(bool showSkeleton READ showSkeleton NOTIFY changed)
    Q_PROPERTY(QString currentUserId READ currentUserId NOTIFY changed)
    Q_PROPERTY(QString viewMode READ viewMode NOTIFY changed)
    Q_PROPERTY(bool screenAlive READ screenAlive NOTIFY screenAliveChanged)
    Q_PROPERTY(bool showConversationSearch READ showConversationSearch NOTIFY changed)
    Q_PROPERTY(int peerActivityTick READ peerActivityTick NOTIFY peerActivity)
    Q_PROPERTY(QObject* conversations READ conversationsObject CONSTANT)
    Q_PROPERTY(QObject* thread READ threadObject CONSTANT)
    Q_PROPERTY(QObject* composer READ composerObject CONSTANT)
    Q_PROPERTY(QObject* events READ eventsObject CONSTANT)
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QVariant routeArguments READ routeArguments WRITE setRouteArguments NOTIFY routeArgumentsChanged)
    Q_PROPERTY(bool autoStart MEMBER autoStart_)
public:
    using Json = nlohmann::ordered_json;

    static constexpr qint64 kRouteArgumentDelayMs = 500;
    static constexpr int kMaxPresenceIds = 100;

    explicit UnifiedMessagesScreenState(QObject* parent = nullptr);
    // Disposal: the pushed thread page is told first, the call page is
    // marked hidden, and no conversation counts as on screen any more.
    ~UnifiedMessagesScreenState() override;

    bool isInitializing() const { return isInitializing_; }
    // Start-up with nothing to show yet.
    bool showSkeleton() const { return isInitializing_ && conversations_->count() == 0; }
    QString currentUserId() const { return session_.currentUserId; }
    QString firstName() const { return session_.firstName; }
    QString lastName() const { return session_.lastName; }
    QString viewMode() const { return viewMode_; }
    bool screenAlive() const { return screenAlive_; }
    int peerActivityTick() const { return peerActivityTick_; }
    const QSet<QString>& starredMessageIds() const { return starredMessageIds_; }
    std::optional<DmPresence> presenceOf(const QString& userId) const;
    ConversationListModel& conversations() { return *conversations_; }
    ChatThreadController& thread() { return *thread_; }
    QObject* conversationsObject() const { return conversations_; }
    QObject* threadObject() const { return thread_; }
    ComposerController& composer() { return *composer_; }
    DmEventRouter& events() { return *events_; }
    MessageRemoval& removal() { return *removal_; }
    QObject* composerObject() const;
    QObject* eventsObject() const;

    QQuickWindow* window() const { return window_; }
    void setWindow(QQuickWindow* window);
    // The route's arguments; unset, they are read from the dashboard route
    // on top of the navigator when the screen handles them.
    QVariant routeArguments() const { return routeArguments_; }
    void setRouteArguments(const QVariant& arguments);

    // Starts start-up without waiting (the view calls it once, when built).
    void initState();
    QCoro::Task<> init();
    // Opens the chat the route's "openUserId" names, 500 ms after the call.
    QCoro::Task<> handleRouteArguments();
    void didChangeAppLifecycleState(AppLifecycleState state);
    // Whether the hub is connected, connecting it first when it is not.
    QCoro::Task<bool> ensureDmsConnected();
    QCoro::Task<> fetchPresenceForConversations();
    // Presence of the first 100 distinct non-empty ids.
    QCoro::Task<> fetchPresence(QStringList userIds);
    QCoro::Task<> openChat(Json conversation);
    // The view's tap on a conversation row.
    Q_INVOKABLE void openConversationAt(int row);
    // The conversation list scrolled: past 50 px its search field shows.
    Q_INVOKABLE void handleListScroll(double offset);
    bool showConversationSearch() const { return showConversationSearch_; }

    // Hub handlers.
    void handleConnectionState(bool connected);
    void handleCallUpdate();

    void classBegin() override {}
    void componentComplete() override;

signals:
    // One state update of the screen (the view rebuilds).
    void changed();
    void screenAliveChanged();
    void peerActivity();
    void windowChanged();
    void routeArgumentsChanged();

private:
    static QCoro::Task<> doInit(QPointer<UnifiedMessagesScreenState> self);
    static QCoro::Task<> doRouteArguments(QPointer<UnifiedMessagesScreenState> self);
    static QCoro::Task<> doFetchPresence(QPointer<UnifiedMessagesScreenState> self, QStringList userIds);
    static QCoro::Task<> connectHub(QPointer<UnifiedMessagesScreenState> self);
    void flushOutbox();
    void deltaSync();
    void notifyPeerActivity();
    void replaceByLogin();
    QVariant effectiveRouteArguments() const;

    MessagesSession session_;
    ConversationListModel* conversations_;
    ChatThreadController* thread_;
    MessageRemoval* removal_;
    DmEventRouter* events_;
    ComposerController* composer_;

    bool isInitializing_ = true;
    bool routeArgumentsHandled_ = false;
    bool started_ = false;
    bool autoStart_ = false;
    bool screenAlive_ = true;
    bool callMinimized_ = false;
    bool showConversationSearch_ = false;
    QString viewMode_ = QStringLiteral("messages");
    std::optional<AppLifecycleState> lastLifecycleState_;
    CallPhase lastCallPhase_ = CallPhase::idle;
    QSet<QString> starredMessageIds_;
    int peerActivityTick_ = 0;

    QPointer<QQuickWindow> window_;
    std::unique_ptr<AppLifecycleObserver> lifecycle_;
    QVariant routeArguments_;
    bool routeArgumentsSet_ = false;
};

}  // namespace casoru::messages
