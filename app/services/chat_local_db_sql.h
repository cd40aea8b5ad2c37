#pragma once
// The listing statements of the chat cache, each served by an index of the
// schema (the tests check every one with EXPLAIN QUERY PLAN).

namespace casoru::chat_sql {

inline constexpr const char* kListMessages =
    "SELECT id, fromUserId, toUserId, body, audio, type, localId, timestamp, isDelivered, isRead, isEdited, "
    "editedAt, isDeleted, deletedAt, replyToMessageId, replyToFromUserId, replyToBody, replyToType, messageId, "
    "attachment, reactions, isPinned, pinnedAt, pinnedByUserId, sendStatus FROM messages "
    "WHERE userId = ? AND otherUserId = ? ORDER BY timestamp DESC LIMIT 200";
// The pair's rows at or before a time (owner, peer, epoch ms, how many),
// newest first: the page before the oldest one a thread holds. Rows of that
// very time come again, so a run of messages sharing one instant is never
// cut between two pages; the reader drops those it already holds.
inline constexpr const char* kListMessagesUpTo =
    "SELECT id, fromUserId, toUserId, body, audio, type, localId, timestamp, isDelivered, isRead, isEdited, "
    "editedAt, isDeleted, deletedAt, replyToMessageId, replyToFromUserId, replyToBody, replyToType, messageId, "
    "attachment, reactions, isPinned, pinnedAt, pinnedByUserId, sendStatus FROM messages "
    "WHERE userId = ? AND otherUserId = ? AND timestamp <= ? ORDER BY timestamp DESC LIMIT ?";
inline constexpr const char* kLastVisibleMessage =
    "SELECT id, fromUserId, toUserId, body, audio, type, localId, timestamp, isDelivered, isRead, isEdited, "
    "editedAt, isDeleted, deletedAt, replyToMessageId, replyToFromUserId, replyToBody, replyToType, messageId, "
    "attachment, reactions, isPinned, pinnedAt, pinnedByUserId, sendStatus FROM messages "
    "WHERE userId = ? AND otherUserId = ? AND IFNULL(isDeleted, 0) = 0 ORDER BY timestamp DESC LIMIT 1";
inline constexpr const char* kCountMessages =
    "SELECT COUNT(*) as count FROM messages WHERE userId = ? AND otherUserId = ? AND IFNULL(isDeleted, 0) = 0";
inline constexpr const char* kListConversations =
    "SELECT otherUserId, displayName, email, pictureUrl, lastMessage, lastMessageAt, lastMessageOutgoing, "
    "lastMessageVoice, unreadCount FROM conversations WHERE userId = ? ORDER BY updatedAt DESC LIMIT 40";
inline constexpr const char* kListChatRooms =
    "SELECT id, userId, server, model, pureSentTokenCount, pureReceivedTokenCount, pureTotalTokenCount, "
    "apiPromptTokenCount, apiCompletionTokenCount, apiTotalTokenCount, createdDate FROM chat_rooms "
    "WHERE userId = ? ORDER BY createdDate DESC LIMIT 50";
inline constexpr const char* kListChatMessages =
    "SELECT id, role, sendMessage, receivedMessage, sendVoiceBase64, receivedVoiceBase64, createdDate "
    "FROM chat_messages WHERE chatRoomId = ? ORDER BY createdDate ASC LIMIT 1000";
inline constexpr const char* kListContacts =
    "SELECT userId, displayName, firstName, lastName, email, pictureUrl, status FROM contacts "
    "WHERE ownerUserId = ? ORDER BY displayName ASC";
inline constexpr const char* kListOutbox =
    "SELECT clientMsgId, userId, toUserId, kind, payload, createdAt, retryCount, state FROM outbox "
    "WHERE userId = ? ORDER BY createdAt ASC";
inline constexpr const char* kListOutboxInState =
    "SELECT clientMsgId, userId, toUserId, kind, payload, createdAt, retryCount, state FROM outbox "
    "WHERE userId = ? AND state = ? ORDER BY createdAt ASC";
inline constexpr const char* kListStars = "SELECT messageId, otherUserId, starredAt, snapshot FROM starred_messages "
                                          "WHERE userId = ? ORDER BY starredAt DESC";
// The owner's rows whose id, messageId or localId is the given id (owner and
// id, three times); an edit, reaction, pin or delete ends with it. Each id
// stands with the owner in its own term, so each is looked up in its own
// index: with the owner taken out of the terms, the planner reads every row
// of the owner instead.
inline constexpr const char* kWhereAnyIdOfOwner =
    " WHERE (userId = ? AND id = ?) OR (userId = ? AND messageId = ?) OR (userId = ? AND localId = ?)";

}  // namespace casoru::chat_sql
