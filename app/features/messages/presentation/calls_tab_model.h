#pragma once
// The calls tab of the messages screen: the screen's own copy of the call
// history (store updates merge into it and never clear it), one row per
// call (records of one call merged), the conversation previews of each
// peer's newest call, search once the list was pulled down, reload by a
// longer pull, the delete of a row's records, and placing a call back.
//
//   CallsTabModel tab(CallHistoryStore::instance(), conversations, calls);
//   co_await tab.loadStoredCallHistory();   // the store's refresh, errors swallowed
//   tab.scheduleRefresh();                  // after a call ends: one reload per 700 ms
//   tab.handleOverscroll(40);               // pulled 40 px past the top
//   tab.deleteRow(0);                       // "Call log deleted"
//   tab.startCall(peerId, true);            // the pending log once the engine took it

#include <QAbstractListModel>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

#include "app/services/calls/call_log.h"

namespace casoru {
class CallHistoryStore;
}

namespace casoru::messages {

class CallSource;
class ConversationListModel;

class CallsTabModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The messages screen owns its calls tab.")
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(bool hasHistory READ hasHistory NOTIFY changed)
    Q_PROPERTY(bool searchAvailable READ searchAvailable NOTIFY changed)
    Q_PROPERTY(bool searchVisible READ searchVisible NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY changed)
public:
    enum Role {
        LogIdRole = Qt::UserRole + 1,
        PeerIdRole,
        PeerLabelRole,
        NameRole,
        PictureUrlRole,
        OutgoingRole,
        IsVideoRole,
        AnsweredRole,
        SubtitleRole,
        CallTipRole,
    };
    struct Deletion {
        int total = 0;
        int deleted = 0;
    };

    // Two records of one call start at most this far apart (inclusive).
    static constexpr qint64 kDuplicateWindowMs = 4000;
    static constexpr int kSearchFromRows = 10;
    static constexpr double kArmSearchPx = 32;
    static constexpr double kReloadPx = 90;
    static constexpr qint64 kRefreshCoalesceMs = 700;
    static constexpr qint64 kRefreshAfterStartMs = 500;

    CallsTabModel(CallHistoryStore& store, ConversationListModel& people, CallSource& calls, QObject* parent = nullptr);

    // --- the rules ---
    static bool areDuplicates(const CallHistoryLog& a, const CallHistoryLog& b);
    // The record a merged row shows: a peer id, an e-mail, video, the
    // longer call, then the later start (the candidate on a tie).
    static const CallHistoryLog& prefer(const CallHistoryLog& kept, const CallHistoryLog& candidate);
    // One row per call, newest first. A repeated id shows the preferred of
    // its records. Rows the merge cannot place (no peer or no start) stay.
    static QList<CallHistoryLog> removeDuplicates(const QList<CallHistoryLog>& logs);
    // "Missed Voice call", "Outgoing Video call", "Incoming Voice call".
    static QString previewText(const CallHistoryLog& log);
    // "May 3 • 14:05", with " • 59s" or " • 1m 0s" for calls of a second or more.
    static QString subtitle(const CallHistoryLog& log);
    static bool isAnswered(const CallHistoryLog& log);
    // The records with an id that a row stands for, each id once.
    QList<CallHistoryLog> collectGroup(const CallHistoryLog& row) const;

    // --- the screen's copy ---
    const QList<CallHistoryLog>& callLogs() const { return callLogs_; }
    // The rows shown: merged, filtered by the search when it is available.
    const QList<CallHistoryLog>& rows() const { return rows_; }
    // The merged rows of every peer (what the open chat interleaves).
    QList<CallHistoryLog> mergedLogs() const { return removeDuplicates(callLogs_); }
    int count() const { return static_cast<int>(rows_.size()); }
    bool hasHistory() const { return !callLogs_.isEmpty(); }
    bool searchAvailable() const { return mergedCount_ >= kSearchFromRows; }
    bool searchVisible() const { return searchAvailable() && pullArmed_; }
    bool pullArmed() const { return pullArmed_; }
    bool isRefreshing() const { return refreshing_; }
    QString searchQuery() const { return searchQuery_; }
    void setSearchQuery(const QString& query);

    // The store's list changed.
    void handleHistoryUpdate();
    QCoro::Task<> loadStoredCallHistory();
    // One reload 700 ms on, however often it is asked for meanwhile.
    void scheduleRefresh();
    // How far the list is pulled down past its top.
    Q_INVOKABLE void handleOverscroll(double overscrollPx);
    QCoro::Task<> refreshViaPull();

    // --- actions ---
    Q_INVOKABLE void deleteRow(int row);
    QCoro::Task<> deleteGroup(CallHistoryLog log);
    // Locally first, then on the server one id at a time.
    QCoro::Task<Deletion> deleteForPeer(QString peerId);
    QCoro::Task<> removeLocallyForPeer(QString peerId);
    void removeFromState(const QSet<QString>& ids);
    // The call-type choice for a row, or for a peer and its recorded name.
    Q_INVOKABLE void requestCallAt(int row);
    Q_INVOKABLE void showCallTypeDialog(const QString& peerId, const QString& label);
    Q_INVOKABLE void startCall(const QString& peerId, bool video);
    QCoro::Task<> placeCall(QString peerId, bool video);
    // A secondary-button press on a row stores where it went down; the
    // completed click opens the menu there (answered, and cleared), a
    // cancelled one forgets it.
    Q_INVOKABLE void secondaryPressed(double x, double y);
    Q_INVOKABLE QPointF takeMenuPosition();
    Q_INVOKABLE void secondaryCancelled();
    bool hasMenuPosition() const { return menuPosition_.has_value(); }
    // The name a row or the dialog shows for a peer.
    QString displayNameFor(const QString& peerId, const QString& label) const;

    // Runs after rows of a peer were deleted, so its conversation preview
    // stops naming them.
    void setAfterDeletion(std::function<void(QString peerId)> hook) { afterDeletion_ = std::move(hook); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void changed();
    // The screen's copy changed (the open chat's call rows follow it).
    void historyChanged();
    // The call-type dialog for this peer: "Call " + name.
    void callTypeRequested(const QString& peerId, const QString& name);

private:
    void rebuildRows();
    void updatePreviews(const QList<CallHistoryLog>& merged);

    CallHistoryStore& store_;
    ConversationListModel& people_;
    CallSource& calls_;
    QList<CallHistoryLog> callLogs_;
    QList<CallHistoryLog> rows_;
    int mergedCount_ = 0;
    QString searchQuery_;
    bool pullArmed_ = false;
    bool refreshing_ = false;
    bool refreshScheduled_ = false;
    std::optional<QPointF> menuPosition_;
    std::function<void(QString)> afterDeletion_;
};

}  // namespace casoru::messages
