#pragma once
// The unread direct-message count and the open incoming connection request
// count that the drawer and the bottom bar badge. Not persisted: both start
// at 0 in every run.
//
// The direct-message count has one keeper at a time, so a message is never
// counted twice: a live messages screen, which sums its per-peer counts (a
// message shown in its open chat is read and never counts), and before the
// screen is built the call overlay, which counts each message the hub brings
// by its sender. The screen takes those counts over when it comes:
//
//   UnreadService::instance().countDirectMessageFrom(senderId);     // overlay
//   QHash<QString, int> early = UnreadService::instance().attachDmCounter(this);  // screen

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

class QJSEngine;
class QQmlEngine;

namespace casoru {

class UnreadService : public QObject {
    Q_OBJECT
    Q_PROPERTY(int dmCount READ dmCount NOTIFY dmCountChanged)
    Q_PROPERTY(int incomingConnCount READ incomingConnCount NOTIFY incomingConnCountChanged)
public:
    static UnreadService& instance();
    // Made by the application's root (app/app_services.cpp). Not default-made:
    // a QML singleton type that is would be made by QML instead of asked for.
    explicit UnreadService(QObject* parent) : QObject(parent) {}

    int dmCount() const { return dmCount_; }
    int incomingConnCount() const { return incomingConnCount_; }
    // A negative count is stored as 0; answers the stored value.
    Q_INVOKABLE int setDmCount(int n);
    Q_INVOKABLE int setIncomingConnCount(int n);
    Q_INVOKABLE int incrementDmCount() { return setDmCount(dmCount_ + 1); }
    Q_INVOKABLE void reset();

    // A message from senderId came over the hub: counted here unless a
    // messages screen keeps the count.
    void countDirectMessageFrom(const QString& senderId);
    // counter keeps the direct-message count from now on, for as long as it
    // lives; answers what was counted here by sender, and forgets it.
    QHash<QString, int> attachDmCounter(QObject* counter);
    bool dmCounterAttached() const;

signals:
    void dmCountChanged();
    void incomingConnCountChanged();

private:
    int dmCount_ = 0;
    int incomingConnCount_ = 0;
    QHash<QString, int> earlyDmCounts_;
    QList<QPointer<QObject>> dmCounters_;
};

// QML's `UnreadService` singleton: the one instance the application owns, which
// every engine reaches and none deletes. (A singleton class QML could
// construct itself would get a new one per engine instead.)
struct UnreadServiceSingleton {
    Q_GADGET
    QML_FOREIGN(casoru::UnreadService)
    QML_NAMED_ELEMENT(UnreadService)
    QML_SINGLETON
public:
    static UnreadService* create(QQmlEngine*, QJSEngine*);
};

}  // namespace casoru
