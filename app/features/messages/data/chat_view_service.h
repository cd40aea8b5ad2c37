#pragma once
// Which direct-message conversation is on screen, so that other parts (the
// call overlay's message notices) stay quiet about messages the user is
// already reading. One instance for the application, owned by the
// composition root; the messages screen sets it whenever the open
// conversation changes, and to no when it closes.
//
//   view.setActiveConversation(true, peerId);
//   if (!view.isViewingThread(message.from)) notices.show(...);
//   view.setActiveConversation(false);

#include <QObject>
#include <QString>

#include <optional>

namespace casoru::messages {

class ChatViewService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool viewing READ isViewing NOTIFY activeConversationChanged)
    Q_PROPERTY(QString peerId READ peerIdText NOTIFY activeConversationChanged)
public:
    explicit ChatViewService(QObject* parent = nullptr);

    // Keeps peerId only while a conversation is on screen.
    void setActiveConversation(bool viewing, const QString& peerId = {});
    // Yes only while a conversation is on screen and userId (not empty) is its peer.
    bool isViewingThread(const QString& userId) const;

    bool isViewing() const { return viewing_; }
    std::optional<QString> peerId() const { return peerId_; }

signals:
    void activeConversationChanged();

private:
    QString peerIdText() const { return peerId_.value_or(QString()); }

    bool viewing_ = false;
    std::optional<QString> peerId_;
};

}  // namespace casoru::messages
