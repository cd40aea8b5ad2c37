#pragma once
// The signed-in user's call history, newest first: what the calls tab and
// the conversation threads show. It comes from the backend's call log,
// is mirrored per account in the preferences (so it paints at once on the
// next start) and holds the missed calls this installation saw itself.
//
//   CallHistoryStore& history = CallHistoryStore::instance();
//   connect(&history, &CallHistoryStore::changed, ...);   // logs() replaced
//   co_await history.refresh();          // the stored list, then the server's
//   history.recordMissed(callId, isVideo, peerId, peerLabel);
//   const bool gone = co_await history.deleteCallLog(id);
//
// Every change builds a new list and publishes it whole.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/services/calls/call_log.h"

namespace casoru {

class CallHistoryStore : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPrefsKeyPrefix = "casoru:callHistory:v1:";

    static CallHistoryStore& instance();
    explicit CallHistoryStore(QObject* parent = nullptr);

    const QList<CallHistoryLog>& logs() const { return logs_; }
    // "casoru:callHistory:v1:" + the user scope.
    static QString prefsKeyFor(const QString& userScope);

    // Publishes the stored list (when it holds entries), then the server's
    // newest logs with the missed calls recorded here that the server does
    // not list, and stores that. A failed load keeps what is shown and is
    // not reported.
    QCoro::Task<> refresh();
    // The missed call's entry (an existing one with that id is answered
    // unchanged). An empty id becomes "missed_<peer>_<ms since epoch>".
    CallHistoryLog recordMissed(const QString& callId, bool isVideo, const QString& peerId, const QString& peerLabel,
                                std::optional<QDateTime> at = std::nullopt);
    // Drops those ids from the list and the stored copy.
    void removeCallLogsFromCache(const QSet<QString>& ids);
    // Deletes the log on the server, then here. False when it may still
    // exist there; never throws. A missed call only this installation
    // recorded is removed here without a request.
    QCoro::Task<bool> deleteCallLog(QString id);
    // Shows an empty history (logout, account switch); stored copies stay.
    void reset();

signals:
    void changed();

private:
    void publish(QList<CallHistoryLog> logs);
    static QList<CallHistoryLog> readFromPrefs(const QString& scope);
    static void writeToPrefs(const QString& scope, const QList<CallHistoryLog>& logs);

    QList<CallHistoryLog> logs_;
    // The account whose history is shown; empty until the first refresh.
    QString scope_;
    quint64 epoch_ = 0;
};

// Newest first by start; equal starts keep their order.
void sortCallLogsNewestFirst(QList<CallHistoryLog>& logs);

}  // namespace casoru
