/*
 * Remembers the open conversation's peer and signals real changes of it.
 */
#include "app/features/messages/data/chat_view_service.h"

namespace casoru::messages {

ChatViewService::ChatViewService(QObject* parent) : QObject(parent) {}

void ChatViewService::setActiveConversation(bool viewing, const QString& peerId)
{
    std::optional<QString> peer = viewing ? std::optional<QString>(peerId) : std::nullopt;
    // Setting the same state again emits nothing. While not viewing, peerId is ignored, so closing
    // twice with different ids is no change.
    if (viewing == viewing_ && peer == peerId_)
        return;
    viewing_ = viewing;
    peerId_ = std::move(peer);
    emit activeConversationChanged();
}

bool ChatViewService::isViewingThread(const QString& userId) const
{
    return viewing_ && !userId.isEmpty() && peerId_ && *peerId_ == userId;
}

}  // namespace casoru::messages
