#pragma once
// What the pushed thread page shows and does, read from the messages screen's
// state at the moment it asks: the peer's name, avatar, presence or typing
// line, the call buttons and the header menu, the selection bar, the call
// view, the scroll-to-bottom button and the pane. The host keeps no data of
// its own; once the screen state is gone (`alive` false) every read answers
// nothing and every action does nothing, and the page pops itself.
//
//   ChatThreadHost* host = screen.buildThreadHost();   // one per pushed page
//   page.host = host;                                  // rebuilds on rebuildTick
//
// The page rebuilds on `rebuildTick` (every state update of the screen while
// the page is pushed) and its title block on `peerActivity` (typing and
// presence).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/features/messages/data/dm_presence.h"

namespace casoru::messages {

class UnifiedMessagesScreenState;

enum class ChatThreadSubtitleKind { none, typing, presence };

// The line under the peer's name.
struct ChatThreadSubtitle {
    ChatThreadSubtitleKind kind = ChatThreadSubtitleKind::none;
    QString text;
    bool isOnline() const { return kind == ChatThreadSubtitleKind::presence && text == QLatin1String("Online"); }
    bool operator==(const ChatThreadSubtitle&) const = default;
};

// Typing wins over presence; no known presence gives no line.
ChatThreadSubtitle chatThreadSubtitle(const std::optional<DmPresence>& presence, bool isTyping);

class ChatThreadHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the messages screen builds it")
    Q_PROPERTY(int rebuildTick READ rebuildTick NOTIFY rebuildTickChanged)
    Q_PROPERTY(int peerActivity READ peerActivity NOTIFY peerActivityChanged)
    Q_PROPERTY(bool alive READ alive NOTIFY aliveChanged)
    // The screen state the pane reads; null once it is gone.
    Q_PROPERTY(QObject* screenState READ screenStateObject NOTIFY aliveChanged)
    Q_PROPERTY(QObject* scrollFab READ scrollFab NOTIFY aliveChanged)
public:
    explicit ChatThreadHost(UnifiedMessagesScreenState* screen, QObject* parent = nullptr);

    int rebuildTick() const { return rebuildTick_; }
    int peerActivity() const { return peerActivity_; }
    bool alive() const { return !gone_ && screen_ != nullptr; }
    QObject* screenStateObject() const;
    QObject* scrollFab() const;

    Q_INVOKABLE QString displayName() const;
    // The avatar's image source ("" without a picture) and its initial.
    Q_INVOKABLE QString avatarSource() const;
    Q_INVOKABLE QString avatarInitial() const;
    Q_INVOKABLE bool isPeerOnline() const;
    // {kind: "none" | "typing" | "presence", text, isOnline}.
    Q_INVOKABLE QVariantMap subtitle() const;
    ChatThreadSubtitle subtitleValue() const;

    Q_INVOKABLE void voiceCall();
    Q_INVOKABLE void videoCall();
    Q_INVOKABLE void openProfile();
    // [{icon, label, destructive}]; runMenuAction(i) runs entry i.
    Q_INVOKABLE QVariantList menuActions() const;
    Q_INVOKABLE void runMenuAction(int index);

    Q_INVOKABLE bool isSelectionMode() const;
    Q_INVOKABLE int selectedCount() const;
    Q_INVOKABLE void exitSelection();
    // Copy leaves selection mode once the copy is done; the others leave it
    // themselves when they finish.
    Q_INVOKABLE void copySelected();
    Q_INVOKABLE void forwardSelected();
    Q_INVOKABLE void starSelected();
    Q_INVOKABLE void deleteSelected();

    // What replaces the page: "call" while a call is on screen, else "".
    Q_INVOKABLE QString fullScreenOverride() const;
    Q_INVOKABLE bool isCallShowing() const;
    // The call view's name and avatar.
    Q_INVOKABLE QVariantMap callPeer() const;
    Q_INVOKABLE void minimizeCall();
    // The call view's hang-up.
    Q_INVOKABLE void endCall();
    // The call view has been drawn.
    Q_INVOKABLE void fullScreenShown();

    Q_INVOKABLE void scrollToBottom();

    // A back gesture on the page: answers true when it is refused (a call on
    // screen is minimised, selection mode is left), false when the page may go.
    Q_INVOKABLE bool refuseBack();

signals:
    void rebuildTickChanged();
    void peerActivityChanged();
    void aliveChanged();
    // The profile sheet: {name, email, avatarSource, initial, presence, online}.
    void profileRequested(const QVariantMap& profile);

private:
    void screenGone();

    QPointer<UnifiedMessagesScreenState> screen_;
    int rebuildTick_ = 0;
    int peerActivity_ = 0;
    bool gone_ = false;
};

}  // namespace casoru::messages
