#pragma once
// The in-memory call history the calls tab shows; missed push-delivered
// invites are recorded here.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

namespace casoru {

struct CallHistoryEntry {
    QString callId;
    QString peerId;
    QString peerName;
    QString kind;  // "missed", …
    QDateTime at;
};

class CallHistoryStore : public QObject {
    Q_OBJECT
public:
    static CallHistoryStore& instance();
    const QList<CallHistoryEntry>& entries() const { return entries_; }
    void recordMissed(const QString& callId, const QString& peerId, const QString& peerName, const QDateTime& at);
    // Replaces the history with an empty list and notifies.
    void reset();

signals:
    void changed();

private:
    using QObject::QObject;
    QList<CallHistoryEntry> entries_;
};

}  // namespace casoru
