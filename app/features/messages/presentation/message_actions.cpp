/*
 * Carries out what the user does to chat messages: menu choices, reactions, pins, stars, forwards,
 * selection and attachment copies. The UI passes a row, a key or an action name, and the matching
 * record is looked up as Json. Reactions and pins share one path: change the thread's record,
 * start a cache write, then reach the server through sendToHub, which connects first. Stars live
 * in starredIds_ and the local database. Coroutines that use the object again after a wait are
 * static and hold a QPointer, tested after that wait.
 */
#include "app/features/messages/presentation/message_actions.h"
#include "app/features/messages/presentation/quiet_work.h"

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/attachment_download_manager.h"
#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/data/dm_reactions.h"
#include "app/features/messages/domain/direct_message_record.h"
#include "app/features/messages/presentation/chat_thread_controller.h"
#include "app/features/messages/presentation/composer_controller.h"
#include "app/features/messages/presentation/conversation_list_model.h"
#include "app/features/messages/presentation/message_removal.h"
#include "app/features/messages/presentation/message_selection.h"
#include "app/features/messages/presentation/message_timeline_model.h"
#include "app/features/messages/presentation/messages_session.h"
#include "app/observability/message_service.h"
#include "app/services/chat_local_db.h"
#include "app/shared/models/chat_attachment.h"
#include "app/shared/services/dms_signalr_service.h"

namespace casoru::messages {
namespace {

using Json = MessageActions::Json;
using A = MessageMenuAction;

// Star and Unstar show the present state, an outline or a filled star, while Pin and Unpin share
// one icon. The switch has no default, so a compiler that warns about unhandled enumerators points
// here when an action is added.
QString iconOf(MessageMenuAction action)
{
    switch (action) {
    case A::Reply: return QStringLiteral("reply");
    case A::Forward: return QStringLiteral("forward");
    case A::Copy: return QStringLiteral("content_copy");
    case A::Star: return QStringLiteral("star_border");
    case A::Unstar: return QStringLiteral("star");
    case A::Pin: return QStringLiteral("push_pin");
    case A::Unpin: return QStringLiteral("push_pin");
    case A::Edit: return QStringLiteral("edit");
    case A::Save: return QStringLiteral("file_download");
    case A::DeleteLocalCopy: return QStringLiteral("file_download_done");
    case A::Info: return QStringLiteral("info_outline");
    case A::Select: return QStringLiteral("check_circle_outline");
    case A::Delete: return QStringLiteral("delete_outline");
    }
    return {};
}

// The reverse of messageMenuActionName, found by trying the listed actions in turn. A new action
// must be added to this list too, or chooseAction will ignore it when the menu sends its name.
std::optional<MessageMenuAction> actionNamed(const QString& name)
{
    for (A a : {A::Reply, A::Forward, A::Copy, A::Star, A::Unstar, A::Pin, A::Unpin, A::Edit, A::Save,
                A::DeleteLocalCopy, A::Info, A::Select, A::Delete})
        if (messageMenuActionName(a) == name)
            return a;
    return std::nullopt;
}

// A candidate server id: not empty, no local bubble's id ("local-…"), and
// not the record's own local id (a cached placeholder carries it as its id).
QString serverCandidate(const Json& message, const char* key)
{
    const QString id = textOf(message, key).trimmed();
    if (id.isEmpty() || id.startsWith(QLatin1String("local-")))
        return {};
    // A record with id "m7" and localId "m7" ends here without a server id, although "m7" lacks
    // the local prefix.
    if (id == textOf(message, "localId").trimmed())
        return {};
    return id;
}

}  // namespace

// The media folder is kept as a callable and asked at each check, not once here, so
// hasDeletableLocalCopy works with the folder as it is at that moment.
MessageActions::MessageActions(MessagesSession& session, ConversationListModel& list, ChatThreadController& thread,
                               MessageRemoval& removal, ComposerController& composer, MessageTimelineModel& timeline,
                               MessageSelection& selection, EnsureConnected ensureConnected, QObject* parent)
    : QObject(parent),
      session_(session),
      list_(list),
      thread_(thread),
      removal_(removal),
      composer_(composer),
      timeline_(timeline),
      selection_(selection),
      ensureConnected_(std::move(ensureConnected)),
      mediaFolder_(&AttachmentDownloadManager::defaultMediaFolder)
{
    // The screen's parts go in the order they were made, so the removal may
    // outlive these actions: its handler asks whether they still exist.
    removal_.setPendingDeleteHandler([self = QPointer(this)](const QString& kind, const QString& serverId,
                                                             const QString& to, const QString& body,
                                                             const QDateTime& at) {
        return self && self->onConfirmedSend(kind, serverId, to, body, at);
    });
}

MessageActions::~MessageActions() = default;

// --- identity ----------------------------------------------------------------------

QString MessageActions::serverIdOf(const Json& message)
{
    // With messageId "local-3" and id "42" the first candidate is refused and the result is "42".
    // An empty result is how the rest of the class knows that a message can't yet be reacted to or
    // pinned.
    const QString fromMessageId = serverCandidate(message, "messageId");
    return fromMessageId.isEmpty() ? serverCandidate(message, "id") : fromMessageId;
}

// Falls back to the message key, so a message without a server id can be starred as well. Lookups
// in starredIds_ and the database calls must use this same id, or a star would be stored under one
// name and sought under another.
QString MessageActions::starIdOf(const Json& message)
{
    const QString server = serverIdOf(message);
    return server.isEmpty() ? dmMessageKey(message) : server;
}

// The attachment must also have a remote side, so that the copy on disk is not the only one when
// it is deleted.
bool MessageActions::hasDeletableLocalCopy(const Json& message) const
{
    const Json* map = dmField(message, "attachment");
    if (!map || !map->is_object())
        return false;
    const std::optional<ChatAttachment> attachment = ChatAttachment::fromMap(*map);
    if (!attachment || !attachment->hasRemote() || !attachment->localPath)
        return false;
    // The path may have come from a peer: only a plain file whose real
    // place lies inside the media folder counts, never one reached
    // through a link or "..".
    const QFileInfo file(*attachment->localPath);
    // The link test stands apart because isFile() follows links and would accept a link that leads
    // to a file.
    if (file.isSymLink() || !file.isFile())
        return false;
    // canonicalFilePath() gives an empty string for a place that does not exist, so a missing
    // folder leads to a refusal below rather than to an empty prefix that matches everything.
    const QString folder = mediaFolder_ ? QFileInfo(mediaFolder_()).canonicalFilePath() : QString();
    const QString real = file.canonicalFilePath();
    // The added slash keeps out sibling folders: with the folder /data/media, the file
    // /data/media2/a.jpg begins with the folder's name but not with "/data/media/".
    return !folder.isEmpty() && !real.isEmpty() && real.startsWith(folder + QLatin1Char('/'));
}

MessageMenuContext MessageActions::menuContextFor(const Json& message) const
{
    // The local copy is looked up on disk each time, so a file deleted since the last menu no
    // longer counts.
    return MessageMenuContext::fromMessage(message, session_.currentUserId, starredIds_.contains(starIdOf(message)),
                                           hasDeletableLocalCopy(message), !serverIdOf(message).isEmpty());
}

// Returns a copy of the record, so the caller can go on using it while the thread's list changes.
// An empty key is refused first, since it could otherwise match a record that has no key of its
// own.
std::optional<Json> MessageActions::messageByKey(const QString& key) const
{
    if (key.isEmpty())
        return std::nullopt;
    for (const Json& m : thread_.messages())
        if (dmMessageKey(m) == key)
            return m;
    return std::nullopt;
}

// Callers hold a copy of the record taken earlier, so the change is made on the thread's own
// record, found again by key rather than by a position that may have shifted.
void MessageActions::changeMessage(const QString& key, const std::function<void(Json&)>& change)
{
    thread_.updateFirstMessage([&key](const Json& m) { return dmMessageKey(m) == key; }, change);
}

// --- the menu ------------------------------------------------------------------------

qreal MessageActions::estimateMenuHeight(int actionCount, bool showReactions)
{
    // Worked out before the menu is drawn, so that menuFor can place it: five actions with
    // reactions come to five times kRowHeight plus kReactionBlock plus kCardPadding.
    return actionCount * kRowHeight + (showReactions ? kReactionBlock : 0) + kCardPadding;
}

QStringList MessageActions::quickReactions() const
{
    return {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"),
            QStringLiteral("😮"), QStringLiteral("😢"),      QStringLiteral("🙏")};
}

// clang-format counts the emoji's bytes as columns and would split these rows apart.
// clang-format off
QStringList MessageActions::sheetEmojis() const
{
    // The space that ends the first literal is needed: the two literals are joined before the
    // split, and without it the emojis on either side would become one entry. Doubled spaces do no
    // harm, as empty parts are skipped.
    return QStringLiteral("👍 👎 ❤️ 🔥 🥰 👏 😁 😂 🤣 😊 😍 🤩 😘 😜 🤔 🤨 😐 😴 😮 😢 😭 😅 😆 🙃 "
                          "🤯 😱 😡 🥶 😇 🤗 🙏 💪 🎉 ✨ ⭐ 💚 💯 ✅ ❌ ⚡ 🍀 🌹 ☀️ 🌙 🍾 ☕ 🐱 🐶")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
// clang-format on

QVariantMap MessageActions::menuFor(const Json& message, QPointF position, QSizeF screen)
{
    // While messages are being selected, the gesture that would open the menu marks or unmarks the
    // message instead. The empty map tells the caller that there is no menu to show.
    if (selectionMode()) {
        toggleMessageSelection(message);
        return {};
    }
    const std::vector<MessageMenuAction> actions = buildMessageMenuActions(menuContextFor(message));
    if (actions.empty())
        return {};
    QStringList mine;
    for (const Json& r : dmParseReactions(message.value("reactions", Json())))
        if (textOf(r, "userId") == session_.currentUserId)
            mine << textOf(r, "emoji");
    // Reactions are offered only with a server id, since toggleReaction would otherwise just
    // answer with the "still sending" text. The flag also enters the height, so it has to be known
    // before the menu is placed.
    const bool showReactions = !serverIdOf(message).isEmpty();
    const qreal height = estimateMenuHeight(int(actions.size()), showReactions);
    const QPointF at = clampMenuPosition({kMessageMenuWidth, height}, screen, position);
    QVariantList rows;
    for (MessageMenuAction a : actions)
        rows << QVariantMap{{QStringLiteral("name"), messageMenuActionName(a)},
                            {QStringLiteral("label"), messageMenuActionLabel(a)},
                            {QStringLiteral("icon"), iconOf(a)},
                            {QStringLiteral("destructive"), isDestructiveMenuAction(a)}};
    // The key and the action names are what chooseAction and react take back. They look the record
    // up again, so a choice made later works on the message as it stands then, not as it was when
    // the menu opened.
    return {{QStringLiteral("key"), dmMessageKey(message)},
            {QStringLiteral("actions"), rows},
            {QStringLiteral("showReactions"), showReactions},
            {QStringLiteral("myReactions"), mine},
            {QStringLiteral("x"), at.x()},
            {QStringLiteral("y"), at.y()},
            {QStringLiteral("height"), height}};
}

QVariantMap MessageActions::menuAt(int row, double x, double y, double screenWidth, double screenHeight)
{
    const Json record = timeline_.recordAt(row);
    if (!record.is_object())
        return {};
    return menuFor(record, {x, y}, {screenWidth, screenHeight});
}

void MessageActions::chooseAction(const QString& key, const QString& actionName)
{
    // A message that has left the thread while the menu was open, or a name that no action has,
    // ends in nothing happening.
    const std::optional<Json> message = messageByKey(key);
    const std::optional<MessageMenuAction> action = actionNamed(actionName);
    if (message && action)
        handleMenuAction(*action, *message);
}

void MessageActions::react(const QString& key, const QString& emoji)
{
    if (const std::optional<Json> message = messageByKey(key))
        spawnGuarded(toggleReaction(*message, emoji), QStringLiteral("messages.react"));
}

void MessageActions::toggleReactionAt(int row, const QString& emoji)
{
    const Json record = timeline_.recordAt(row);
    if (record.is_object())
        spawnGuarded(toggleReaction(record, emoji), QStringLiteral("messages.react"));
}

void MessageActions::unpinMessage(const QString& messageId)
{
    for (const Json& m : thread_.messages()) {
        // Accepts either form of id, so a pinned message is found by its server id or by its
        // thread key.
        if (serverIdOf(m) == messageId || dmMessageKey(m) == messageId) {
            spawnGuarded(setPinned(m, false), QStringLiteral("messages.pin"));
            // Leaves the loop at once, because setPinned may change the very list being walked. It
            // works on its own copy of the record, so the loop variable is not needed after the
            // call.
            return;
        }
    }
}

// Star and Unstar share a branch because toggleStar reads the present state from starredIds_,
// whereas setPinned has to be told the state wanted.
void MessageActions::handleMenuAction(MessageMenuAction action, const Json& message)
{
    switch (action) {
    case A::Reply: startReply(message); break;
    case A::Forward: forwardMessages({message}); break;
    case A::Copy: spawnGuarded(copyMessages({message}), QStringLiteral("messages.copy")); break;
    case A::Star:
    case A::Unstar: spawnGuarded(toggleStar(message), QStringLiteral("messages.star")); break;
    case A::Pin: spawnGuarded(setPinned(message, true), QStringLiteral("messages.pin")); break;
    case A::Unpin: spawnGuarded(setPinned(message, false), QStringLiteral("messages.pin")); break;
    case A::Edit: startEditMessage(message); break;
    case A::Delete:
        // The user's own messages go through a confirmation first, while messages from others go
        // straight to the deletion for this user alone.
        if (textOf(message, "from") == session_.currentUserId)
            showDeleteConfirmation(message);
        else
            confirmDeleteForMe({message});
        break;
    case A::Save: spawnGuarded(saveAttachment(message), QStringLiteral("messages.save")); break;
    case A::DeleteLocalCopy: spawnGuarded(deleteDownloadedCopy(message), QStringLiteral("messages.uncache")); break;
    case A::Info: emit dialogRequested(messageInfo(message)); break;
    case A::Select: enterSelectionMode(message); break;
    }
}

// --- reactions ------------------------------------------------------------------------

QCoro::Task<> MessageActions::toggleReaction(Json message, QString emoji)
{
    // A plain function that starts the static coroutine. This way the coroutine frame holds a
    // QPointer that turns null with the object, instead of a bare this, and it owns the record and
    // the emoji.
    return doToggleReaction(QPointer(this), std::move(message), std::move(emoji));
}

QCoro::Task<> MessageActions::doToggleReaction(QPointer<MessageActions> self, Json message, QString emoji)
{
    if (!self)
        co_return;
    const QString serverId = serverIdOf(message);
    if (serverId.isEmpty()) {
        MessageService::show(QString::fromUtf8(kStillSending));
        co_return;
    }
    const QString me = self->session_.currentUserId;
    const Json reactions = dmParseReactions(message.value("reactions", Json()));
    // Read before the toggle, as it decides which call the server gets. If the user already has 👍
    // and picks it again, had is true, next is the list without it, and removeReaction is sent.
    const bool had = dmHasOwnReaction(reactions, me, emoji);
    const Json next = dmToggleOwnReaction(reactions, me, emoji);
    // The thread changes before the network is asked, so the tap shows at once. A failed server
    // call is logged by sendToHub and does not undo the change.
    self->changeMessage(dmMessageKey(message), [&next](Json& m) { m["reactions"] = next; });

    // The write captures the database and plain copies but not this object, so it can go on after
    // the screen has closed.
    ChatLocalDb& db = self->session_.db;
    quietly([&db, me, serverId, next]() { return db.updateMessageReactions(me, serverId, next); },
            QStringLiteral("Failed to cache reaction toggle"));

    // At the 20-emoji limit the list stayed as it was, but the server
    // decides: the request still goes. Named: GCC 12 destroys a temporary
    // argument of an awaited coroutine twice.
    std::function<QCoro::Task<>(DMSSignalRService&)> call = [had, serverId, emoji](DMSSignalRService& hub) {
        return had ? hub.removeReaction(serverId, emoji) : hub.addReaction(serverId, emoji);
    };
    co_await sendToHub(self, kReactionOffline, std::move(call), QStringLiteral("Reaction toggle failed"));
}

QCoro::Task<> MessageActions::sendToHub(QPointer<MessageActions> self, const char* offlineText,
                                        std::function<QCoro::Task<>(DMSSignalRService&)> call, QString failureText)
{
    // Connecting may take a while and the screen may close meanwhile, so self is tested again
    // before the session is used.
    const bool connected = co_await self->ensureConnected_();
    if (!self)
        co_return;
    if (!connected) {
        MessageService::show(QString::fromUtf8(offlineText));
        co_return;
    }
    std::exception_ptr failure;
    try {
        // The callable stays in this frame until the wait ends, which keeps the ids and texts it
        // captured alive for a hub task that refers to them.
        co_await call(self->session_.hub);
    } catch (...) {
        // The exception is kept and logged after the handler, so a failed server call ends here
        // and does not reach the coroutine that is waiting.
        failure = std::current_exception();
    }
    if (failure)
        logFailure(failureText, failure);
}

// --- pins --------------------------------------------------------------------------------

QCoro::Task<> MessageActions::setPinned(Json message, bool pinned)
{
    return doSetPinned(QPointer(this), std::move(message), pinned);
}

QCoro::Task<> MessageActions::doSetPinned(QPointer<MessageActions> self, Json message, bool pinned)
{
    if (!self)
        co_return;
    const QString serverId = serverIdOf(message);
    if (serverId.isEmpty()) {
        MessageService::show(QString::fromUtf8(kStillSending));
        co_return;
    }
    const QString me = self->session_.currentUserId;
    // Taken once, so that the thread's record and the cached row carry the same time.
    const QDateTime pinnedAt = Clock::instance().now().toUTC();
    // Unpinning writes null for the time and the user instead of leaving the old values, so the
    // record keeps no trace of the earlier pin. The lambda may capture by reference because it is
    // used during this call, unlike the cache write below.
    self->changeMessage(dmMessageKey(message), [&](Json& m) {
        m["isPinned"] = pinned;
        m["pinnedAt"] = pinned ? Json(pinnedAt.toString(Qt::ISODateWithMs).toStdString()) : Json(nullptr);
        m["pinnedByUserId"] = pinned ? Json(me.toStdString()) : Json(nullptr);
    });
    ChatLocalDb& db = self->session_.db;
    quietly(
        [&db, me, serverId, pinned, pinnedAt]() {
            return db.updateMessagePinned(me, serverId, pinned,
                                          pinned ? std::optional<QDateTime>(pinnedAt) : std::nullopt,
                                          pinned ? std::optional<QString>(me) : std::nullopt);
        },
        QStringLiteral("Failed to cache pin toggle"));

    std::function<QCoro::Task<>(DMSSignalRService&)> call = [serverId, pinned](DMSSignalRService& hub) {
        return hub.pinMessage(serverId, pinned);
    };
    // The server is told just the id and the wanted state; the time and user set above are this
    // device's own values.
    co_await sendToHub(self, kPinOffline, std::move(call), QStringLiteral("Pin toggle failed"));
}

// --- stars ---------------------------------------------------------------------------------

void MessageActions::setStarredIds(QSet<QString> ids)
{
    // Replaces the whole set. The ids must have the form that starIdOf gives, since the menu and
    // the toggles look them up that way.
    starredIds_ = std::move(ids);
}

void MessageActions::forgetStar(const QString& starId)
{
    starredIds_.remove(starId);
}

QCoro::Task<> MessageActions::toggleStar(Json message)
{
    return doToggleStar(QPointer(this), std::move(message));
}

QCoro::Task<> MessageActions::doToggleStar(QPointer<MessageActions> self, Json message)
{
    if (!self)
        co_return;
    const QString starId = starIdOf(message);
    if (starId.isEmpty())
        co_return;
    // The set changes before the database is waited for, so a second quick tap sees the new state:
    // the first tap stars, the second finds the id and unstars.
    const bool starred = self->starredIds_.contains(starId);
    if (starred)
        self->starredIds_.remove(starId);
    else
        self->starredIds_.insert(starId);
    const QString me = self->session_.currentUserId;
    const QString peer = DirectMessageRecord::extractOtherUserId(message, me);
    ChatLocalDb& db = self->session_.db;
    std::exception_ptr failure;
    try {
        if (starred) {
            co_await db.unstarMessage(me, starId);
        } else {
            // The snapshot is stored without the audio data and the upload progress. The object
            // test comes first because erasing by key throws on a Json value that is not an
            // object.
            Json snapshot = message;
            if (snapshot.is_object()) {
                snapshot.erase("audio");
                snapshot.erase("uploadProgress");
            }
            co_await db.starMessage(starId, peer, std::move(snapshot), me);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        logFailure(QStringLiteral("Star toggle failed"), failure);
}

// --- copy, forward, info, edit, reply --------------------------------------------------------

QCoro::Task<> MessageActions::copyMessages(std::vector<Json> messages)
{
    // Runs to its end without a wait and uses no member, so it needs no QPointer. It is a task so
    // that it can be started like the other actions.
    const QString text = buildCopyText(messages);
    if (text.isEmpty()) {
        MessageService::show(QStringLiteral("Nothing to copy"));
        co_return;
    }
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    MessageService::show(QStringLiteral("Copied to clipboard"));
}

void MessageActions::forwardMessages(const std::vector<Json>& messages)
{
    std::vector<ForwardPayload> payloads = buildForwardPayloads(messages);
    if (payloads.empty()) {
        MessageService::show(QStringLiteral("Nothing to forward"));
        return;
    }
    // Forwarding has two steps: the payloads wait here until forwardTo brings the recipients. They
    // are stored before the signal, so a handler may call forwardTo at once, and a new forward
    // replaces one still waiting.
    forwardPending_ = std::move(payloads);
    emit forwardSheetRequested(int(forwardPending_.size()));
}

void MessageActions::forwardTo(const QStringList& userIds)
{
    // The pending list is emptied whatever follows, so a call without recipients drops the
    // forward, and a second call has nothing left to send twice.
    std::vector<ForwardPayload> payloads = std::move(forwardPending_);
    forwardPending_.clear();
    if (payloads.empty() || userIds.isEmpty())
        return;
    spawnGuarded(sendForwarded(std::move(payloads), userIds), QStringLiteral("messages.forward"));
}

QVariantList MessageActions::forwardTargets() const
{
    QVariantList out;
    // The choices come from the conversation list, so a person without a conversation there is not
    // offered.
    for (const Json& c : list_.conversations()) {
        const QString name = textOf(c, "displayName");
        const QString email = textOf(c, "email");
        out << QVariantMap{{QStringLiteral("userId"), textOf(c, "userId")},
                           {QStringLiteral("displayName"), name},
                           {QStringLiteral("email"), email},
                           {QStringLiteral("label"), ConversationListModel::resolvePersonLabel(email, name)},
                           {QStringLiteral("pictureUrl"), textOf(c, "pictureUrl")}};
    }
    return out;
}

QCoro::Task<> MessageActions::sendForwarded(std::vector<ForwardPayload> payloads, QStringList userIds)
{
    return doSendForwarded(QPointer(this), std::move(payloads), std::move(userIds));
}

QCoro::Task<> MessageActions::doSendForwarded(QPointer<MessageActions> self, std::vector<ForwardPayload> payloads,
                                              QStringList userIds)
{
    if (!self || payloads.empty() || userIds.isEmpty())
        co_return;
    const bool connected = co_await self->ensureConnected_();
    if (!self)
        co_return;
    if (!connected) {
        MessageService::show(QString::fromUtf8(kForwardOffline));
        co_return;
    }
    // Held apart from self, so the sends under way go on to the end if this object is destroyed.
    // The session's hub has to live until then.
    DMSSignalRService& hub = self->session_.hub;
    int failures = 0;
    // Sends run one after another, so each recipient gets the messages in their given order. A
    // failure is counted and the loop goes on: two users and three messages make six sends, and if
    // one fails the text reads "Forwarded with 1 failure(s)".
    for (const QString& user : userIds) {
        for (const ForwardPayload& item : payloads) {
            std::exception_ptr failure;
            try {
                switch (item.kind) {
                case ForwardKind::Text: co_await hub.sendText(user, item.body, QString()); break;
                case ForwardKind::Voice: co_await hub.sendVoice(user, item.audio.value_or(QString()), QString()); break;
                case ForwardKind::Attachment:
                    co_await hub.sendAttachment(user, item.attachment.value_or(Json::object()), item.body);
                    break;
                }
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                ++failures;
                logFailure(QStringLiteral("Forward to ") + user + QStringLiteral(" failed"), failure);
            }
        }
    }
    if (!self)
        co_return;
    MessageService::show(failures == 0 ? QStringLiteral("Forwarded")
                                       : QStringLiteral("Forwarded with %1 failure(s)").arg(failures));
    // The forward may have started from a selection, which has now served its purpose. With a
    // single message forwarded from the menu there is usually nothing to leave.
    if (self->selectionMode())
        self->exitSelectionMode();
}

QVariantMap MessageActions::messageInfo(const Json& message) const
{
    // The locale is fixed, so month names stay English like the labels around them whatever the
    // system language is. Times are turned into local time before they are formatted.
    const QLocale english(QLocale::English);
    const auto format = [&english](const QDateTime& t) {
        return english.toString(t.toLocalTime(), QStringLiteral("MMM d, yyyy • HH:mm"));
    };
    const bool delivered = isTrue(message, "isDelivered");
    const bool read = isTrue(message, "isRead");
    QVariantList rows;
    rows << QVariantMap{{QStringLiteral("icon"), QStringLiteral("schedule")},
                        {QStringLiteral("label"), QStringLiteral("Sent")},
                        {QStringLiteral("value"), format(dmMessageTimestamp(message.value("timestamp", Json())))},
                        {QStringLiteral("tint"), QString()}};
    rows << QVariantMap{{QStringLiteral("icon"), QStringLiteral("done_all")},
                        {QStringLiteral("label"), QStringLiteral("Delivered")},
                        {QStringLiteral("value"), delivered ? QStringLiteral("Yes") : QStringLiteral("Not yet")},
                        {QStringLiteral("tint"), delivered ? QStringLiteral("delivered") : QString()}};
    rows << QVariantMap{{QStringLiteral("icon"), QStringLiteral("done_all")},
                        {QStringLiteral("label"), QStringLiteral("Read")},
                        {QStringLiteral("value"), read ? QStringLiteral("Yes") : QStringLiteral("Not yet")},
                        {QStringLiteral("tint"), read ? QStringLiteral("read") : QString()}};
    // The fourth row appears only if editedAt is filled and can be parsed; otherwise the dialog
    // has three. Delivery and reading are plain flags without a time, so their rows say "Yes" or
    // "Not yet".
    const QString edited = textOf(message, "editedAt").trimmed();
    if (const std::optional<QDateTime> at = edited.isEmpty() ? std::nullopt : dmParseIsoDateTime(edited))
        rows << QVariantMap{{QStringLiteral("icon"), QStringLiteral("edit")},
                            {QStringLiteral("label"), QStringLiteral("Edited")},
                            {QStringLiteral("value"), format(*at)},
                            {QStringLiteral("tint"), QString()}};
    return {{QStringLiteral("kind"), QStringLiteral("info")},
            {QStringLiteral("title"), QStringLiteral("Message info")},
            {QStringLiteral("rows"), rows}};
}

void MessageActions::startEditMessage(const Json& message)
{
    // The text may stand under "body" or "text", and body wins when both are filled. A message
    // with neither, such as a picture without a caption, ends below without touching the composer.
    QString text = textOf(message, "body");
    if (text.isEmpty())
        text = textOf(message, "text");
    const QString id = textOf(message, "id");
    if (id.isEmpty() || text.isEmpty())
        return;
    composer_.startEditMessage(id, text);
    emit composerFocusRequested();
}

void MessageActions::startReply(const Json& message)
{
    // Starting a reply ends an edit under way (and empties the composer).
    if (composer_.isEditing())
        composer_.cancelEditMessage();
    composer_.setReplyTo(message);
    emit composerFocusRequested();
}

// --- selection -----------------------------------------------------------------------------

bool MessageActions::selectionMode() const
{
    return selection_.isActive();
}

void MessageActions::enterSelectionMode(const Json& message)
{
    // The selection holds keys, not records, so it does not go stale when a selected message is
    // changed in the thread.
    selection_.enter(dmMessageKey(message));
}

void MessageActions::toggleMessageSelection(const Json& message)
{
    selection_.toggle(dmMessageKey(message));
}

void MessageActions::exitSelectionMode()
{
    selection_.exit();
}

std::vector<Json> MessageActions::selectedMessages() const
{
    std::vector<Json> out;
    if (selection_.count() == 0)
        return out;
    // Walks the thread and not the selection, so the result is in thread order whatever order the
    // user tapped in, and a selected message that has since left the thread drops out.
    for (const Json& m : thread_.messages())
        if (selection_.contains(dmMessageKey(m)))
            out.push_back(m);
    return out;
}

QCoro::Task<> MessageActions::bulkStarSelected()
{
    return doBulkStar(QPointer(this));
}

QCoro::Task<> MessageActions::doBulkStar(QPointer<MessageActions> self)
{
    if (!self)
        co_return;
    // The list is taken once before the loop, because the selection and the thread may change
    // during the waits inside it.
    const std::vector<Json> messages = self->selectedMessages();
    for (const Json& m : messages) {
        if (!self)
            co_return;
        // toggleStar would take the star away from a message that already has one. With three
        // selected and one of them starred, it runs twice.
        if (self->starredIds_.contains(starIdOf(m)))
            continue;
        co_await self->toggleStar(m);
    }
    if (!self)
        co_return;
    MessageService::show(QStringLiteral("Starred %1 message(s)").arg(messages.size()));
    self->exitSelectionMode();
}

// --- attachments ------------------------------------------------------------------------------

QCoro::Task<> MessageActions::saveAttachment(Json message)
{
    return doSave(QPointer(this), std::move(message));
}

QCoro::Task<> MessageActions::doSave(QPointer<MessageActions> self, Json message)
{
    const Json* map = dmField(message, "attachment");
    if (!self || !map || !map->is_object())
        co_return;
    // Without a url there is nothing to download yet, for instance while the file is still being
    // uploaded.
    const QString url = textOf(*map, "url").trimmed();
    if (url.isEmpty()) {
        MessageService::show(QStringLiteral("Attachment has no remote copy yet"));
        co_return;
    }
    const QString name = textOf(*map, "fileName");
    MessageService::show(QStringLiteral("Downloading…"));
    AttachmentDownloadManager& downloads = ServiceRegistry::current().get<AttachmentDownloadManager>();
    // An empty file name is passed as no name at all, so the manager can tell it from a real one.
    const std::optional<QString> path =
        co_await downloads.download(url, name.isEmpty() ? std::nullopt : std::optional<QString>(name));
    if (!self)
        co_return;
    if (!path) {
        MessageService::show(QStringLiteral("Download failed"));
        co_return;
    }
    // Storing the path lets a later menu find the copy through hasDeletableLocalCopy and offer to
    // delete it.
    self->persistLocalPath(message, path);
    MessageService::show(QStringLiteral("Saved"));
}

QCoro::Task<> MessageActions::deleteDownloadedCopy(Json message)
{
    return doDeleteCopy(QPointer(this), std::move(message));
}

QCoro::Task<> MessageActions::doDeleteCopy(QPointer<MessageActions> self, Json message)
{
    const Json* map = dmField(message, "attachment");
    if (!self || !map || !map->is_object())
        co_return;
    const std::optional<ChatAttachment> attachment = ChatAttachment::fromMap(*map);
    if (!attachment)
        co_return;
    // The manager deletes only inside its own folder; the menu offered this
    // only for a copy that lies there.
    if (self->hasDeletableLocalCopy(message))
        ServiceRegistry::current().get<AttachmentDownloadManager>().deleteLocalCopy(attachment->url,
                                                                                    attachment->localPath);
    // Runs even if nothing was deleted, so a path to a file that is already gone is cleared from
    // the record too.
    self->persistLocalPath(message, std::nullopt);
    co_return;
}

void MessageActions::persistLocalPath(const Json& message, const std::optional<QString>& path)
{
    // A missing path means that the stored one is to be cleared. The steps go from the thread to
    // the cache, and both get the same new attachment map.
    const Json* map = dmField(message, "attachment");
    const std::optional<ChatAttachment> attachment = map ? ChatAttachment::fromMap(*map) : std::nullopt;
    if (!attachment)
        return;
    // Clearing a path that is not there, or below setting the one already stored, returns early
    // and saves a redraw and a write.
    if (!path && !attachment->localPath)
        return;
    if (path && attachment->localPath == path)
        return;
    // The second argument is true exactly when no path was given, which marks the clearing case.
    const Json next = attachment->copyWith(path, !path).toMap();
    changeMessage(dmMessageKey(message), [&next](Json& m) { m["attachment"] = next; });
    // Unlike serverIdOf, this accepts local ids, so the row of an unsent message can be updated
    // too: with an empty messageId and id "local-4", the cache is asked for "local-4".
    QString id = textOf(message, "messageId");
    if (id.isEmpty())
        id = textOf(message, "id");
    if (id.isEmpty())
        id = textOf(message, "localId");
    const QString me = session_.currentUserId;
    // Without an id or a signed-in user there is no row to write to; the thread's record has
    // already been changed by then.
    if (id.isEmpty() || me.isEmpty())
        return;
    ChatLocalDb& db = session_.db;
    // The map is captured by value here, since the write may still be running when this function
    // has returned.
    quietly([&db, me, id, next]() { return db.updateMessageAttachment(me, id, next); },
            QStringLiteral("Failed to cache the attachment's local copy"));
}

}  // namespace casoru::messages
