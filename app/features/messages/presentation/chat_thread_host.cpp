/*
 * Stands between the pushed thread page and the messages screen, checking a guarded screen pointer
 * before each read or action and then passing it on to the screen, its thread or its selection.
 * Two screen signals move counters forward, and the matching notify signals make the page ask
 * again. When the screen reports that it is no longer alive, or is destroyed, screenGone() cuts
 * the link for good. The menu is a list whose positions runMenuAction() turns back into screen
 * calls, and refuseBack() combines the call and selection queries to decide who takes a back
 * gesture.
 */
#include "app/features/messages/presentation/chat_thread_host.h"

#include "app/features/messages/data/dm_message_merge.h"
#include "app/features/messages/presentation/conversation_row_text.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/features/messages/presentation/widgets/chat_scroll_fab_controller.h"

namespace casoru::messages {
namespace {

QString kindName(ChatThreadSubtitleKind kind)
{
    switch (kind) {
    case ChatThreadSubtitleKind::typing: return QStringLiteral("typing");
    case ChatThreadSubtitleKind::presence: return QStringLiteral("presence");
    case ChatThreadSubtitleKind::none: break;
    }
    return QStringLiteral("none");
}

// The values are positions in the list menuActions() returns, so both must keep the same order: 0
// is the profile, 1 the starred messages, 2 the deletion.
enum MenuEntry { viewProfile, viewStarred, deleteChat };

}  // namespace

ChatThreadSubtitle chatThreadSubtitle(const std::optional<DmPresence>& presence, bool isTyping)
{
    if (isTyping)
        return {ChatThreadSubtitleKind::typing, QStringLiteral("typing…")};
    const QString label = dmPresenceLabel(presence);
    // An empty label yields the default value, kind none with empty text, so a presence line is
    // never blank.
    if (label.isEmpty())
        return {};
    return {ChatThreadSubtitleKind::presence, label};
}

// The counters start from the screen's own ticks, then count up by one per signal. With a null
// screen nothing is connected and alive() is false from the start.
ChatThreadHost::ChatThreadHost(UnifiedMessagesScreenState* screen, QObject* parent)
    : QObject(parent),
      screen_(screen),
      rebuildTick_(screen ? screen->threadRebuildTick() : 0),
      peerActivity_(screen ? screen->peerActivityTick() : 0)
{
    if (!screen)
        return;
    connect(screen, &UnifiedMessagesScreenState::threadRebuild, this, [this] {
        ++rebuildTick_;
        emit rebuildTickChanged();
    });
    connect(screen, &UnifiedMessagesScreenState::peerActivity, this, [this] {
        ++peerActivity_;
        emit peerActivityChanged();
    });
    connect(screen, &UnifiedMessagesScreenState::peerProfileRequested, this, &ChatThreadHost::profileRequested);
    // The screen says it is going before its parts are; either way the host
    // answers nothing from then on.
    connect(screen, &UnifiedMessagesScreenState::screenAliveChanged, this, [this] {
        // The signal only says that the flag changed, so the flag is read here and a change to
        // true leaves the link in place.
        if (screen_ && !screen_->screenAlive())
            screenGone();
    });
    connect(screen, &QObject::destroyed, this, &ChatThreadHost::screenGone);
}

void ChatThreadHost::screenGone()
{
    // A screen that first reports itself not alive may still be destroyed later. This guard makes
    // the second call do nothing, so aliveChanged fires once.
    if (gone_)
        return;
    gone_ = true;
    // On the destroyed path QPointer is already null, as Qt clears it before emitting that signal,
    // so there is nothing left to disconnect.
    if (screen_)
        disconnect(screen_, nullptr, this, nullptr);
    screen_.clear();
    // Emitted last because screenState and scrollFab are read again on this signal and must
    // already answer null.
    emit aliveChanged();
}

QObject* ChatThreadHost::screenStateObject() const
{
    return screen_.data();
}

QObject* ChatThreadHost::scrollFab() const
{
    return screen_ ? &screen_->thread().scrollFab() : nullptr;
}

QString ChatThreadHost::displayName() const
{
    return screen_ ? screen_->activeChatDisplayName() : QString();
}

QString ChatThreadHost::avatarSource() const
{
    // activeChat() is dereferenced below, so an open chat has to be confirmed first.
    if (!screen_ || !screen_->thread().chatOpen())
        return {};
    const QString url = dmValueText(dmField(*screen_->thread().activeChat(), "pictureUrl")).trimmed();
    return screen_->avatarSource(url);
}

QString ChatThreadHost::avatarInitial() const
{
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function.
    return screen_ ? messages::avatarInitial(displayName()) : QString();
}

bool ChatThreadHost::isPeerOnline() const
{
    if (!screen_)
        return false;
    const std::optional<DmPresence> presence = screen_->presenceOf(screen_->thread().activePeerId());
    // Unknown presence counts as offline.
    return presence && presence->online;
}

ChatThreadSubtitle ChatThreadHost::subtitleValue() const
{
    if (!screen_)
        return {};
    const QString peer = screen_->thread().activePeerId();
    return chatThreadSubtitle(screen_->presenceOf(peer), screen_->isPeerTyping(peer));
}

QVariantMap ChatThreadHost::subtitle() const
{
    const ChatThreadSubtitle line = subtitleValue();
    return {{QStringLiteral("kind"), kindName(line.kind)},
            {QStringLiteral("text"), line.text},
            {QStringLiteral("isOnline"), line.isOnline()}};
}

void ChatThreadHost::voiceCall()
{
    if (!screen_)
        return;
    const QString peer = screen_->thread().activePeerId();
    // Without an active peer there is nobody to call, so the press is dropped.
    if (!peer.isEmpty())
        screen_->startCall(peer, false);
}

void ChatThreadHost::videoCall()
{
    if (!screen_)
        return;
    const QString peer = screen_->thread().activePeerId();
    if (!peer.isEmpty())
        screen_->startCall(peer, true);
}

void ChatThreadHost::openProfile()
{
    if (screen_)
        screen_->showPeerProfileSheet();
}

QVariantList ChatThreadHost::menuActions() const
{
    if (!screen_)
        return {};
    const auto entry = [](const char* icon, const char* label, bool destructive) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("label"), QString::fromLatin1(label)},
                           {QStringLiteral("destructive"), destructive}};
    };
    return {entry("assets/icons/ui/person_outline.svg", "View profile", false),
            entry("assets/icons/ui/star_outline.svg", "View starred", false),
            entry("assets/icons/ui/delete.svg", "Delete chat", true)};
}

void ChatThreadHost::runMenuAction(int index)
{
    if (!screen_)
        return;
    // An index outside 0 to 2, such as -1 or 3, falls to the default and does nothing.
    switch (index) {
    case viewProfile: screen_->showPeerProfileSheet(); break;
    case viewStarred: screen_->openStarredFromThread(); break;
    case deleteChat: screen_->confirmActiveChatDeletion(); break;
    default: break;
    }
}

bool ChatThreadHost::isSelectionMode() const
{
    return screen_ && screen_->selection().isActive();
}

int ChatThreadHost::selectedCount() const
{
    return screen_ ? screen_->selection().count() : 0;
}

void ChatThreadHost::exitSelection()
{
    if (screen_)
        screen_->exitSelectionMode();
}

void ChatThreadHost::copySelected()
{
    if (screen_)
        screen_->copySelected();
}

void ChatThreadHost::forwardSelected()
{
    if (screen_)
        screen_->forwardSelected();
}

void ChatThreadHost::starSelected()
{
    if (screen_)
        screen_->starSelected();
}

void ChatThreadHost::deleteSelected()
{
    if (screen_)
        screen_->deleteSelected();
}

QString ChatThreadHost::fullScreenOverride() const
{
    return screen_ && screen_->callViewShowing() ? QStringLiteral("call") : QString();
}

bool ChatThreadHost::isCallShowing() const
{
    return screen_ && screen_->inCall();
}

QVariantMap ChatThreadHost::callPeer() const
{
    if (!screen_)
        return {};
    return {{QStringLiteral("name"), displayName()},
            {QStringLiteral("avatarSource"), avatarSource()},
            {QStringLiteral("initial"), avatarInitial()},
            {QStringLiteral("pictureUrl"), screen_->callPeerPicture()}};
}

void ChatThreadHost::minimizeCall()
{
    if (screen_)
        screen_->minimizeCall();
}

void ChatThreadHost::endCall()
{
    if (screen_)
        screen_->endCall();
}

void ChatThreadHost::fullScreenShown()
{
    if (screen_)
        screen_->markCallViewShown();
}

void ChatThreadHost::scrollToBottom()
{
    if (!screen_)
        return;
    ChatThreadController& thread = screen_->thread();
    thread.scrollFab().reset();
    thread.scrollToBottom(true);
}

bool ChatThreadHost::refuseBack()
{
    if (!screen_)
        return false;
    // The call is looked at before the selection and each branch returns, so one gesture undoes
    // one thing: with a call on screen and three messages selected, this press minimises the call
    // and keeps the selection.
    if (!fullScreenOverride().isEmpty()) {
        // The call view can be showing while no call is running. There is nothing to minimise
        // then, so the page may go.
        if (!isCallShowing())
            return false;
        minimizeCall();
        return true;
    }
    if (isSelectionMode()) {
        exitSelection();
        return true;
    }
    return false;
}

}  // namespace casoru::messages
