#pragma once
// The rows of the open chat's timeline: its messages (no deleted ones, one per
// key) and the calls with the peer, newest first, each with what its bubble
// shows: the text, the time and the date header in local time, the status
// mark of the user's own messages, the quote and the reactions.
//
//   MessageTimelineModel timeline(thread, list, session);
//   listView.model = timeline;   // reversed: row 0 sits at the bottom
//
// The model follows the controller row by row: a live message, an edit or a
// page of older messages inserts, updates or removes the rows that changed;
// it never resets for them. A live message at the newest end and a change of
// one message cost that row alone (found through a key index), whatever the
// length of the thread.

#include <QAbstractListModel>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace casoru::messages {

class ChatThreadController;
class ConversationListModel;
struct MessagesSession;

class MessageTimelineModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(QVariantMap pinned READ pinned NOTIFY pinnedChanged)
public:
    using Json = nlohmann::ordered_json;

    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,  // "message" or "call"
        MineRole,
        BodyRole,
        TimeRole,        // "HH:mm", local
        DateHeaderRole,  // "" when the row has none
        StatusMarkRole,  // "", "failed", "queued", "read", "delivered", "sent"
        FailedRetryRole,
        EditedRole,
        PinnedRole,
        ReplyRole,      // {} or {sender, preview, targetId}
        ReactionsRole,  // [{emoji, count, mine}]
        LocalIdRole,
        MessageIdRole,
        CallRole,  // the call row's map
        SelectedRole,
        EnteringRole,        // a live message whose bubble has not played its entrance
        VoiceRole,           // a voice note (no attachment, "voice" or with audio)
        HasAudioRole,        // the voice note carries its sound
        AttachmentRole,      // the attachment map, {} without one
        SendStatusRole,      // "", "sending", "sent", "failed", ...
        UploadProgressRole,  // 0..1 while uploading, -1 otherwise
    };

    MessageTimelineModel(ChatThreadController& thread, ConversationListModel& people, MessagesSession& session,
                         QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Which message keys are selected, and which bubbles still enter.
    void setSelectionTest(std::function<bool(const QString& key)> test) { selected_ = std::move(test); }
    void setEntranceTest(std::function<bool(const QString& key)> test) { entering_ = std::move(test); }
    // The row of the message with that key, when it has one.
    std::optional<int> rowOfKey(const QString& key) const;
    // The row of the message that goes by `id` (its key, server or local id).
    std::optional<int> rowOfMessage(const QString& id) const;

    // The screen's call-log rows; those of the open chat join the timeline.
    void setCallLogs(const std::vector<Json>& rows);
    // The newest pinned message that is not deleted: {text, id}, or {}.
    QVariantMap pinned() const { return pinned_; }
    // The record behind a row (a copy), null for a call row.
    Json recordAt(int row) const;

    // --- rules shown by the bubbles ---
    // "Today", "Yesterday" (calendar days), "MMMM d", or "MMMM d, y".
    // Days are those of `zone` (the computer's own unless given).
    static QString formatDateHeader(const QDateTime& when, const QDateTime& now,
                                    const QTimeZone& zone = QTimeZone::systemTimeZone());
    static QString statusMark(const Json& message, bool mine);
    // Whether a call row belongs to the chat (its id, e-mail or name).
    static bool callBelongsTo(const Json& call, const Json& chat, const QString& chatName);
    static QString editBannerText(const QString& text);

    // Recomputes the rows now (also on every change of the controller).
    void refresh();

signals:
    void countChanged();
    void pinnedChanged();

private:
    struct Entry {
        QString key;
        bool call = false;
        // A message's place counted from the oldest end of messages()
        // (which a live message at the newest end leaves alone); a call's
        // index in the call rows.
        int source = -1;
        QDateTime when;
        QDate day;  // local
        QVariantMap values;
        QString dateHeader;
        bool selected = false;
        bool entering = false;
        bool sameLook(const Entry& other) const;
    };
    // What a message's bubble shows, kept while its record stays the same,
    // so a live message costs one bubble's work, not the thread's.
    struct Memo {
        Json record;
        QVariantMap values;
        QDateTime when;
        QDate day;
    };
    static const QHash<int, QByteArray>& roleTable();
    std::vector<Entry> build() const;
    // The message's row entry (values through the memo), without its header,
    // selection or entrance.
    Entry entryOf(const Json& message, const QString& key, int source) const;
    void forgetMemoOfOtherChats() const;
    QVariantMap valuesOf(const Json& message) const;
    const Json* messageOf(const Entry& e) const;
    void onMessageInserted(int row);
    void onMessageUpdated(int row);
    void reindex();
    // The row's date header as its older neighbour decides it.
    QString headerAt(std::size_t row, const QDateTime& now) const;
    void refreshPinned();
    // Rows whose quote shows another message's text read it again.
    void refreshBorrowers();
    QVariantMap replyOf(const Json& reply, bool mine) const;

    ChatThreadController& thread_;
    ConversationListModel& people_;
    MessagesSession& session_;
    std::vector<Json> callLogs_;
    // Newest first; a live message is put in front.
    std::deque<Entry> rows_;
    // A message row's key and its place counted from the oldest row.
    QHash<QString, int> rankOfKey_;
    // Keys of rows whose quote borrows another message's text.
    QSet<QString> borrowers_;
    QVariantMap pinned_;
    mutable QHash<QString, Memo> memo_;
    mutable quint64 memoEpoch_ = 0;
    mutable QString memoUser_;
    std::function<bool(const QString&)> selected_;
    std::function<bool(const QString&)> entering_;
};

}  // namespace casoru::messages
