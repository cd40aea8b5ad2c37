/*
 * Publishes the code, the busy state, a message and the remaining time to QML. remainingSeconds
 * and remainingText both come from one counter and share one signal, so they stay in step. QML can
 * write only the code; the other properties change through the private methods.
 */
#pragma once
// The verification screen's logic: the five-minute countdown, the code and
// the confirmation request.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/core/screen_action.h"

namespace casoru {

// A forward declaration is enough, because this header only holds a pointer to the type.
class ClockTimer;

class VerifyCodeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code MEMBER code_ NOTIFY codeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY remainingChanged)
    // "Time remaining: 04:59"
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY remainingChanged)

public:
    static constexpr int kCodeLifetimeSeconds = 300;

    explicit VerifyCodeScreenState(QObject* parent = nullptr);

    bool busy() const { return busy_; }
    QString message() const { return message_; }
    int remainingSeconds() const { return remaining_; }
    QString remainingText() const;
    void setCode(const QString& code);

    // "Verify".
    Q_INVOKABLE void submit();
    // Lets a caller await the end of the attempt that submit() merely starts.
    QCoro::Task<> runSubmit();

signals:
    void codeChanged();
    void busyChanged();
    void messageChanged();
    void remainingChanged();

private:
    static BusyFlag<VerifyCodeScreenState> busyFlag();
    static QCoro::Task<> submitBody(QPointer<VerifyCodeScreenState> self);
    void setBusy(bool busy);
    void setMessage(const QString& message);
    void tick();

    QString code_;
    bool busy_ = false;
    QString message_;
    // Falls by one per tick from 300 to 0, shown as "05:00" down to "00:00".
    int remaining_ = kCodeLifetimeSeconds;
    ClockTimer* countdown_;
};

}  // namespace casoru
