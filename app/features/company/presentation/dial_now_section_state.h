#pragma once
// The logic of DialNowSection.qml, the part of the company voice tab that
// calls a user by id or number: one start at a time, none while the call
// engine is already placing or holding a call, and a notice when the start
// fails. During a call it gives the engine's status for the in-call
// controls to stand under.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace casoru {

class CallManager;

class DialNowSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool dialling READ dialling NOTIFY changed)
    Q_PROPERTY(bool callUnderWay READ callUnderWay NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
public:
    explicit DialNowSectionState(QObject* parent = nullptr);

    bool dialling() const { return dialling_; }
    // Calling, connecting or in a call.
    bool callUnderWay() const;
    // The engine's status message, or "In call".
    QString statusText() const;

    Q_INVOKABLE void dial(const QString& number);
    // The awaitable form (tests).
    QCoro::Task<> dialNow(QString number);

signals:
    void changed();

private:
    CallManager& calls_;
    bool dialling_ = false;
};

}  // namespace casoru
