#pragma once
// The unread direct-message count and the open incoming connection request
// count that the drawer and the bottom bar badge. Not persisted: both start
// at 0 in every run.

#include <QObject>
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

signals:
    void dmCountChanged();
    void incomingConnCountChanged();

private:
    int dmCount_ = 0;
    int incomingConnCount_ = 0;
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
