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
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/features/messages/data/call_source.h"
#include "app/features/messages/data/dm_presence.h"
#include "app/features/messages/presentation/ai_hub_link.h"
#include "app/features/messages/presentation/attachment_sender.h"
#include "app/features/messages/presentation/avatar_cache.h"
#include "app/features/messages/presentation/calls_tab_model.h"
#include "app/features/messages/presentation/chat_thread_controller.h"
#include "app/features/messages/presentation/composer_controller.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/conversation_pane_model.h"
#include "app/features/messages/presentation/dm_event_router.h"
#include "app/features/messages/presentation/message_actions.h"
#include "app/features/messages/presentation/message_removal.h"
#include "app/features/messages/presentation/message_selection.h"
#include "app/features/messages/presentation/message_timeline_model.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/features/messages/presentation/starred_message_model.h"
#include "app/features/messages/presentation/voice_note_controller.h"
#include "app/platform/app_lifecycle.h"

namespace casoru::messages {

class ChatThreadHost;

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
    Q_PROPERTY(QObject* timeline READ timelineObject CONSTANT)
    Q_PROPERTY(casoru::messages::VoiceNoteController* voice READ voicePointer CONSTANT)
    Q_PROPERTY(casoru::messages::MessageActions* actions READ actionsPointer CONSTANT)
    Q_PROPERTY(QObject* attachments READ attachmentsObject CONSTANT)
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QVariant routeArguments READ routeArguments WRITE setRouteArguments NOTIFY routeArgumentsChanged)
    Q_PROPERTY(bool autoStart MEMBER autoStart_)
    // Whether the screen is on screen (a dashboard tab that is not the
    // current one is not): only then does its call page count as visible.
    Q_PROPERTY(bool shownOnScreen READ shownOnScreen WRITE setShownOnScreen NOTIFY shownOnScreenChanged)
    // --- the conversation pane and the screen's layout ---
    Q_PROPERTY(casoru::messages::ConversationPaneModel* pane READ panePointer CONSTANT)
    Q_PROPERTY(casoru::messages::StarredMessageModel* starred READ starredPointer CONSTANT)
    Q_PROPERTY(bool showStarredOnly READ showStarredOnly NOTIFY changed)
    Q_PROPERTY(QString conversationSearchQuery READ conversationSearchQuery NOTIFY changed)
    Q_PROPERTY(bool lanActive READ lanActive NOTIFY changed)
    Q_PROPERTY(QVariantList lanPeers READ lanPeersList NOTIFY changed)
    Q_PROPERTY(bool callOnScreen READ callOnScreen NOTIFY changed)
    Q_PROPERTY(bool inCall READ inCall NOTIFY changed)
    Q_PROPERTY(QString callPeerName READ callPeerName NOTIFY changed)
    Q_PROPERTY(QString callPeerPicture READ callPeerPicture NOTIFY changed)
    Q_PROPERTY(bool callIsGroup READ callIsGroup NOTIFY changed)
    Q_PROPERTY(QVariantMap callPeopleNames READ callPeopleNames NOTIFY changed)
    Q_PROPERTY(QVariantMap callPeoplePictures READ callPeoplePictures NOTIFY changed)
    Q_PROPERTY(bool inlineChat READ inlineChat NOTIFY changed)
    Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
    Q_PROPERTY(QString callsNotAvailable READ callsNotAvailableText CONSTANT)
    Q_PROPERTY(casoru::messages::CallsTabModel* callsTab READ callsTabPointer CONSTANT)
    // --- the thread page ---
    Q_PROPERTY(casoru::messages::MessageSelection* selection READ selectionPointer CONSTANT)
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
    bool shownOnScreen() const { return shownOnScreen_; }
    void setShownOnScreen(bool shown);
    int peerActivityTick() const { return peerActivityTick_; }
    const QSet<QString>& starredMessageIds() const { return actions_->starredIds(); }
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
    MessageTimelineModel& timeline() { return *timeline_; }
    VoiceNoteController& voice() { return *voice_; }
    VoiceNoteController* voicePointer() const { return voice_; }
    AiHubLink& aiHub() { return *aiHub_; }
    AttachmentSender& attachments() { return *attachments_; }
    QObject* attachmentsObject() const { return attachments_; }
    QObject* timelineObject() const { return timeline_; }
    MessageActions& actions() { return *actions_; }
    CallsTabModel& callsTab() { return *callsTab_; }
    CallsTabModel* callsTabPointer() const { return callsTab_; }
    MessageActions* actionsPointer() const { return actions_; }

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
    // A bubble's swipe: a reply to the timeline's row; an edit under way
    // ends (and empties the composer), a typed draft stays.
    Q_INVOKABLE void startReplyAt(int row);
    // "Replying to …": the quoted sender's name, "User" without one.
    Q_INVOKABLE QString replyBannerName(const QVariantMap& reference) const;
    Q_INVOKABLE static QString editBannerText(const QString& text);
    // The conversation list scrolled: past 50 px its search field shows.
    Q_INVOKABLE void handleListScroll(double offset);
    bool showConversationSearch() const { return showConversationSearch_; }

    // Hub handlers.
    void handleConnectionState(bool connected);
    void handleCallUpdate();

    // --- the conversation pane and the screen's layout ---
    static constexpr double kNextPageWithinPx = 150;
    static constexpr double kSearchRevealPx = 50;
    static constexpr double kWideFromPx = 900;
    static constexpr int kModeSwitchMs = 220;

    ConversationPaneModel& pane() { return *pane_; }
    StarredMessageModel& starred() { return *starred_; }
    AvatarCache& avatars() { return *avatars_; }
    ConversationPaneModel* panePointer() const { return pane_; }
    StarredMessageModel* starredPointer() const { return starred_; }
    bool showStarredOnly() const { return showStarredOnly_; }
    QString conversationSearchQuery() const { return conversations_->conversationSearchQuery(); }
    // While the call source holds its local-network channel.
    bool lanActive() const;
    QVariantList lanPeersList() const;
    // A call being placed, connecting or under way, not minimised, and no
    // thread page over the screen: the call view takes the whole screen.
    bool callOnScreen() const;
    bool inCall() const;
    // A chat open without its pushed page.
    bool inlineChat() const;
    QString pageTitle() const;
    bool callMinimized() const { return callMinimized_; }

    Q_INVOKABLE void setShowStarredOnly(bool starred);
    Q_INVOKABLE void setConversationSearchQuery(const QString& query);
    // The conversation list scrolled: within 150 px of its end the next
    // page loads (one at a time, only while the server has more).
    Q_INVOKABLE void handleConversationScroll(double offset, double maxOffset);
    Q_INVOKABLE void openConversation(const QString& userId);
    // The block dialog answered that the peer is blocked: the peer's rows
    // leave the list and their unread messages the badge.
    Q_INVOKABLE void peerBlocked(const QString& userId);
    Q_INVOKABLE void openStarredAt(int row);
    QCoro::Task<> openStarredMessage(Json entry);
    Q_INVOKABLE void unstarAt(int row);
    Q_INVOKABLE void openLanChat(const QString& userId, const QString& name);
    // A call placed from anywhere on the screen goes through the calls tab,
    // which logs it once the engine took it.
    Q_INVOKABLE void startCall(const QString& userId, bool video);
    // What the engine says while it cannot place calls.
    static QString callsNotAvailableText();
    // A person chosen in the new-conversation dialog: their chat, in "messages".
    Q_INVOKABLE void startConversationWith(const QVariantMap& person);
    Q_INVOKABLE void selectViewMode(const QString& mode);
    Q_INVOKABLE void handlePlusPressed();
    Q_INVOKABLE void closeActiveChat();
    // A back attempt that did not pop: during a call on screen it minimises
    // the call (true); otherwise it is not handled here (false).
    Q_INVOKABLE bool handleBackAttempt();
    Q_INVOKABLE QString avatarSource(const QString& url) const { return avatars_->imageSource(url); }
    Q_INVOKABLE QString initialOf(const QString& label) const;

    // --- the thread page ---
    // What the open chat's bulk and header actions run. The screen checks
    // their preconditions (a selection, an open chat); the message actions
    // supply the work.
    struct ThreadActionHooks {
        std::function<QCoro::Task<>(DirectMessageRecord::List)> copyMessages;
        std::function<QCoro::Task<>(DirectMessageRecord::List)> forwardMessages;
        std::function<QCoro::Task<>()> bulkStarSelected;
        std::function<QCoro::Task<>()> bulkDeleteSelected;
        std::function<void(Json conversation)> confirmConversationDeletion;
    };
    void setThreadActionHooks(ThreadActionHooks hooks) { threadHooks_ = std::move(hooks); }

    // A view-model for one pushed thread page (the caller owns it).
    ChatThreadHost* buildThreadHost();
    int threadRebuildTick() const { return threadRebuildTick_; }
    // The open chat's peer as its page names it: the summary's displayName
    // when it has one (trimmed), else first and last name, else the e-mail
    // as stored, else "User".
    QString activeChatDisplayName() const;
    bool isPeerTyping(const QString& userId) const;
    // The profile sheet's contents, read now: {name, email, avatarSource,
    // initial, presence, online}; {} without an open chat.
    QVariantMap peerProfile() const;
    // Asks the page on screen for the profile sheet; nothing without an
    // open chat.
    void showPeerProfileSheet();
    // Closes the chat's page and shows the starred list.
    void openStarredFromThread();
    // "Delete chat": the confirmation of the message actions, with a chat open.
    void confirmActiveChatDeletion();
    // A call being placed, connecting or under way, not minimised.
    bool callViewShowing() const;
    // The call view's minimise: the page goes, the call goes on.
    Q_INVOKABLE void minimizeCall();
    // The call view's hang-up: the call ends, and 800 ms later the call
    // history is fetched again; a failure says "Failed to end call: …".
    Q_INVOKABLE void endCall();
    QCoro::Task<> runEndCall();
    // The call's peer as the conversation list names them ("User" when the
    // list does not know them) and their picture address.
    QString callPeerName() const;
    QString callPeerPicture() const;
    // The call is a group call: the group call view shows instead.
    bool callIsGroup() const { return session_.calls.inGroupCall(); }
    // The people of the conversation list by user id: their names as the
    // list gives them, and their picture addresses.
    QVariantMap callPeopleNames() const;
    QVariantMap callPeoplePictures() const;
    // The call view has been drawn: the call page counts as visible.
    void markCallViewShown();
    // A call row's tap: the choice of a voice or a video call.
    Q_INVOKABLE void showCallTypeDialog(const QString& peerId, const QString& peerLabel);

    MessageSelection& selection() { return *selection_; }
    MessageSelection* selectionPointer() const { return selection_; }
    void enterSelectionMode(const Json& message);
    void toggleMessageSelection(const Json& message);
    void exitSelectionMode();
    // The open chat's selected messages, newest first.
    DirectMessageRecord::List selectedMessages() const;
    // The timeline's rows.
    Q_INVOKABLE void enterSelectionAt(int row);
    Q_INVOKABLE void toggleSelectionAt(int row);
    Q_INVOKABLE bool isSelectedKey(const QString& key) const { return selection_->contains(key); }
    void copySelected();
    void forwardSelected();
    void starSelected();
    void deleteSelected();
    // A live bubble's entrance ended.
    Q_INVOKABLE void entranceDone(const QString& key);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void shownOnScreenChanged();
    // One state update of the screen (the view rebuilds).
    void changed();
    void screenAliveChanged();
    void peerActivity();
    void windowChanged();
    void routeArgumentsChanged();
    // The plus button: the new-conversation dialog, or in "calls" the new-call dialog.
    void newConversationRequested();
    void newCallRequested();
    // One state update while the thread page is pushed: the page rebuilds.
    void threadRebuild();
    // The profile sheet: see peerProfile().
    void peerProfileRequested(const QVariantMap& profile);

private:
    static QCoro::Task<> doInit(QPointer<UnifiedMessagesScreenState> self);
    static QCoro::Task<> doRouteArguments(QPointer<UnifiedMessagesScreenState> self);
    static QCoro::Task<> doFetchPresence(QPointer<UnifiedMessagesScreenState> self, QStringList userIds);
    static QCoro::Task<> connectHub(QPointer<UnifiedMessagesScreenState> self);
    void flushOutbox();
    void deltaSync();
    void notifyPeerActivity();
    void replaceByLogin();
    void setUpPane();
    void setUpThreadPage();
    void setUpCallsTab();
    void syncCallPage();
    static QCoro::Task<> doUnstar(QPointer<UnifiedMessagesScreenState> self, int row);
    QVariant effectiveRouteArguments() const;

    MessagesSession session_;
    ConversationListModel* conversations_;
    ChatThreadController* thread_;
    MessageRemoval* removal_;
    DmEventRouter* events_;
    ComposerController* composer_;
    AttachmentSender* attachments_;

    bool isInitializing_ = true;
    bool routeArgumentsHandled_ = false;
    bool started_ = false;
    bool autoStart_ = false;
    bool shownOnScreen_ = true;
    bool screenAlive_ = true;
    bool callMinimized_ = false;
    bool showConversationSearch_ = false;
    QString viewMode_ = QStringLiteral("messages");
    std::optional<AppLifecycleState> lastLifecycleState_;
    CallPhase lastCallPhase_ = CallPhase::idle;
    int peerActivityTick_ = 0;

    QPointer<QQuickWindow> window_;
    std::unique_ptr<AppLifecycleObserver> lifecycle_;
    QVariant routeArguments_;
    bool routeArgumentsSet_ = false;

    AvatarCache* avatars_;
    ConversationPaneModel* pane_;
    StarredMessageModel* starred_;
    MessageTimelineModel* timeline_;
    MessageSelection* selection_;
    MessageActions* actions_;
    bool showStarredOnly_ = false;

    ThreadActionHooks threadHooks_;
    int threadRebuildTick_ = 0;
    static QCoro::Task<> runSelectionAction(QPointer<UnifiedMessagesScreenState> self, QCoro::Task<> work,
                                            bool exitAfter, QString what);
    VoiceNoteController* voice_;
    AiHubLink* aiHub_;
    CallsTabModel* callsTab_ = nullptr;
};

}  // namespace casoru::messages
