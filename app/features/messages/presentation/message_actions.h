#pragma once
// Everything a user does to one direct message or to a selection of them:
// the context menu (quick reactions above the actions), reactions, pins,
// device-local stars, copy, forward, message info, starting an edit or a
// reply, multi-select, and deleting messages and whole conversations.
//
//   MessageActions actions(session, list, thread, removal, composer, timeline, ensureConnected);
//   QVariantMap menu = actions.menuFor(message, press, windowSize);   // {} opens none
//   co_await actions.toggleReaction(message, "👍");                   // optimistic, then the hub
//   co_await actions.performMessageDelete(message, true);             // REST first, the hub as fallback
//
// The view asks for what it shows and hands back what the user chose:
// dialogs, the forward sheet and the info dialog are requested through
// dialogRequested / forwardSheetRequested, and their answers come back
// through the invokables below. Changes to reactions, pins and stars go to
// the open thread and the cache first and are never rolled back; the hub's
// events bring what the server holds.
//
// A message deleted before the server confirmed it leaves the screen at
// once: a queued text leaves the outbox, a running upload is cancelled, and
// whatever still reaches the server is deleted there when its confirmation
// comes (same kind, recipient and wording, close in time). Every step that
// resumes after a wait checks that the actions (and with them the screen)
// still exist.

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

#include "app/features/messages/data/forward_payload.h"
#include "app/features/messages/data/message_menu.h"

namespace casoru {
class DMSSignalRService;
}

namespace casoru::messages {

struct MessagesSession;
class ChatThreadController;
class ComposerController;
class ConversationListModel;
class MessageRemoval;
class MessageSelection;
class MessageTimelineModel;

class MessageActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the messages screen owns it")
    Q_PROPERTY(QStringList quickReactions READ quickReactions CONSTANT)
    Q_PROPERTY(QStringList sheetEmojis READ sheetEmojis CONSTANT)
public:
    using Json = nlohmann::ordered_json;
    using EnsureConnected = std::function<QCoro::Task<bool>()>;

    // How many of a peer's call logs a conversation delete found and removed.
    struct CallLogDeletion {
        int found = 0;
        int deleted = 0;
    };
    using CallLogDeleter = std::function<QCoro::Task<CallLogDeletion>(QString peer)>;
    // Stops the upload of an attachment bubble that is still sending (its local id).
    using UploadCanceller = std::function<void(const QString& localId)>;

    static constexpr qreal kCardWidth = 232;
    static constexpr qreal kRowHeight = 40;
    static constexpr qreal kReactionBlock = 56;  // the 48 px row and its 8 px gap
    static constexpr qreal kCardPadding = 16;
    static constexpr qint64 kPendingMatchMs = 10'000;
    // An attachment's confirmation follows its upload, which may take up to
    // the upload's own time limit.
    static constexpr qint64 kPendingAttachmentMatchMs = 130'000;

    static constexpr const char* kStillSending = "Message is still sending — try again in a moment";
    static constexpr const char* kReactionOffline = "Reaction will not sync — reconnecting to server";
    static constexpr const char* kPinOffline = "Pin will not sync — reconnecting to server";
    static constexpr const char* kForwardOffline = "Unable to forward — reconnecting to server";
    static constexpr const char* kDeleteOffline = "Unable to delete message - reconnecting to server";
    static constexpr const char* kDeleteFailed = "Failed to delete message: ";
    static constexpr const char* kConversationFailed = "Failed to delete conversation";

    MessageActions(MessagesSession& session, ConversationListModel& list, ChatThreadController& thread,
                   MessageRemoval& removal, ComposerController& composer, MessageTimelineModel& timeline,
                   MessageSelection& selection, EnsureConnected ensureConnected, QObject* parent = nullptr);
    ~MessageActions() override;

    // --- identity of a message ---
    // The trimmed messageId, else id, neither starting with "local-"; "" while still sending.
    static QString serverIdOf(const Json& message);
    // The server id, else the message key.
    static QString starIdOf(const Json& message);
    // A downloaded attachment whose file lies inside the media folder (not a link).
    bool hasDeletableLocalCopy(const Json& message) const;
    // The media folder the check above uses (default: the download manager's).
    void setMediaFolder(std::function<QString()> folder) { mediaFolder_ = std::move(folder); }
    MessageMenuContext menuContextFor(const Json& message) const;

    // --- the menu ---
    static qreal estimateMenuHeight(int actionCount, bool showReactions);
    // What the menu card shows at a press: {key, actions: [{name, label, icon,
    // destructive}], showReactions, myReactions, x, y, height}. {} when it
    // opens none: a deleted message, or selection mode (the press toggled the
    // message's selection instead).
    QVariantMap menuFor(const Json& message, QPointF position, QSizeF screen);
    Q_INVOKABLE QVariantMap menuAt(int row, double x, double y, double screenWidth, double screenHeight);
    // The card's answers, by the message key it was opened for.
    Q_INVOKABLE void chooseAction(const QString& key, const QString& actionName);
    Q_INVOKABLE void react(const QString& key, const QString& emoji);
    // A reaction chip under a bubble.
    Q_INVOKABLE void toggleReactionAt(int row, const QString& emoji);
    Q_INVOKABLE void unpinMessage(const QString& messageId);
    void handleMenuAction(MessageMenuAction action, const Json& message);

    QStringList quickReactions() const;
    QStringList sheetEmojis() const;

    // --- reactions, pins, stars ---
    QCoro::Task<> toggleReaction(Json message, QString emoji);
    QCoro::Task<> setPinned(Json message, bool pinned);
    QCoro::Task<> toggleStar(Json message);
    const QSet<QString>& starredIds() const { return starredIds_; }
    void setStarredIds(QSet<QString> ids);
    void forgetStar(const QString& starId);

    // --- copy, forward, info, edit, reply ---
    QCoro::Task<> copyMessages(std::vector<Json> messages);
    // Asks the view for the targets (forwardSheetRequested); forwardTo sends.
    void forwardMessages(const std::vector<Json>& messages);
    Q_INVOKABLE void forwardTo(const QStringList& userIds);
    // The conversations offered as targets: [{userId, displayName, email, label, pictureUrl}].
    Q_INVOKABLE QVariantList forwardTargets() const;
    QCoro::Task<> sendForwarded(std::vector<ForwardPayload> payloads, QStringList userIds);
    // {title, rows: [{icon, label, value, tint}]} for the message-info dialog.
    QVariantMap messageInfo(const Json& message) const;
    void startEditMessage(const Json& message);
    void startReply(const Json& message);

    // --- selection (the screen's; its bar reaches the bulk actions here) ---
    bool selectionMode() const;
    void enterSelectionMode(const Json& message);
    void toggleMessageSelection(const Json& message);
    void exitSelectionMode();
    // The open chat's selected messages, newest first.
    std::vector<Json> selectedMessages() const;
    QCoro::Task<> bulkStarSelected();

    // --- deleting messages ---
    void showDeleteConfirmation(const Json& message);
    void confirmDeleteForMe(const std::vector<Json>& messages);
    void bulkDeleteSelected();
    // The dialogs' answers.
    Q_INVOKABLE void deleteMessage(const QString& key, bool forEveryone);
    Q_INVOKABLE void deleteForMe(const QStringList& keys);
    Q_INVOKABLE void deleteSelection(bool forEveryone);
    QCoro::Task<> performMessageDelete(Json message, bool forEveryone);
    QCoro::Task<> bulkDelete(std::vector<Json> messages, bool forEveryone);
    // DELETE "/DirectMessage/message"; a failure status raises ApiException.
    static QCoro::Task<> deleteMessageViaApi(QString userId, QString serverId, bool forEveryone);

    // A delete waiting for the server's confirmation of a still-sending message.
    struct PendingDelete {
        QString kind;  // "text", "voice", "attachment"
        QString to;
        QString body;
        QDateTime timestamp;
        bool deleteForEveryone = false;
    };
    void queuePendingDelete(const Json& message, bool forEveryone);
    // The first pending delete of that send; its key, or none.
    std::optional<QString> matchPendingDelete(const QString& kind, const QString& to, const QString& body,
                                              const QDateTime& at) const;
    QCoro::Task<> executePendingDelete(QString serverId, bool forEveryone);
    int pendingDeleteCount() const { return int(pendingOrder_.size()); }
    void setUploadCanceller(UploadCanceller cancel) { cancelUpload_ = std::move(cancel); }

    // --- deleting conversations ---
    Q_INVOKABLE void confirmConversationDeletion(const QString& userId);
    Q_INVOKABLE void deleteConversationOf(const QString& userId, bool forEveryone);
    QCoro::Task<> deleteConversation(Json summary, bool forEveryone);
    bool isDeletingConversation(const QString& userId) const { return deletingConversations_.contains(userId); }
    // Until the calls tab is built nothing is found.
    void setCallLogDeleter(CallLogDeleter deleter) { deleteCallLogs_ = std::move(deleter); }

    // The open chat's record of that key (a copy), or none.
    std::optional<Json> messageByKey(const QString& key) const;

    // --- attachments ---
    QCoro::Task<> saveAttachment(Json message);
    QCoro::Task<> deleteDownloadedCopy(Json message);

signals:
    // A dialog about messages of the open chat: {kind: "deleteOwn" |
    // "deleteForMe" | "deleteSelection" | "info", title, text?, key?, keys?, rows?}.
    void dialogRequested(const QVariantMap& dialog);
    // "Delete conversation" with its three choices, for that peer; the
    // answer comes back to deleteConversationOf.
    void conversationDeletionRequested(const QString& userId);
    // The forward sheet for `count` items; its choice comes back to forwardTo.
    void forwardSheetRequested(int count);
    // The composer takes the focus (an edit or a reply started).
    void composerFocusRequested();
    // A conversation started or ended being deleted (its row shows a spinner).
    void deletingChanged(const QString& userId);

private:
    static QCoro::Task<> doToggleReaction(QPointer<MessageActions> self, Json message, QString emoji);
    static QCoro::Task<> doSetPinned(QPointer<MessageActions> self, Json message, bool pinned);
    // An optimistic change's hub call: offline, `offlineText` is shown;
    // a failure reaches the debug log only.
    static QCoro::Task<> sendToHub(QPointer<MessageActions> self, const char* offlineText,
                                   std::function<QCoro::Task<>(DMSSignalRService&)> call, QString failureText);
    static QCoro::Task<> doToggleStar(QPointer<MessageActions> self, Json message);
    static QCoro::Task<> doSendForwarded(QPointer<MessageActions> self, std::vector<ForwardPayload> payloads,
                                         QStringList userIds);
    static QCoro::Task<> doBulkStar(QPointer<MessageActions> self);
    static QCoro::Task<> doPerformDelete(QPointer<MessageActions> self, Json message, bool forEveryone);
    static QCoro::Task<> doBulkDelete(QPointer<MessageActions> self, std::vector<Json> messages, bool forEveryone);
    static QCoro::Task<> doExecutePending(QPointer<MessageActions> self, QString serverId, bool forEveryone);
    static QCoro::Task<> doDeleteConversation(QPointer<MessageActions> self, Json summary, bool forEveryone);
    static QCoro::Task<> doSave(QPointer<MessageActions> self, Json message);
    static QCoro::Task<> doDeleteCopy(QPointer<MessageActions> self, Json message);
    bool onConfirmedSend(const QString& kind, const QString& serverId, const QString& to, const QString& body,
                         const QDateTime& at);
    void removeEverywhere(const QString& serverId, const QString& localId, const QString& peer, const QString& source);
    void changeMessage(const QString& key, const std::function<void(Json&)>& change);
    void persistLocalPath(const Json& message, const std::optional<QString>& path);

    MessagesSession& session_;
    ConversationListModel& list_;
    ChatThreadController& thread_;
    MessageRemoval& removal_;
    ComposerController& composer_;
    MessageTimelineModel& timeline_;
    MessageSelection& selection_;
    EnsureConnected ensureConnected_;
    std::function<QString()> mediaFolder_;
    CallLogDeleter deleteCallLogs_;
    UploadCanceller cancelUpload_;

    QSet<QString> starredIds_;
    std::vector<ForwardPayload> forwardPending_;
    QHash<QString, PendingDelete> pendingDeletes_;
    std::vector<QString> pendingOrder_;
    QSet<QString> deletingConversations_;
};

}  // namespace casoru::messages
