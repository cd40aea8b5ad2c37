#pragma once
// The logic of SupportAccessCodeScreen.qml: the pending support-access code
// a support agent asked for, who asked and why, and how long it stays
// valid. The remaining time counts down from the moment the answer came,
// so a redraw never restarts it. The code is never taken from the offline
// response cache: offline, the screen says it could not load the code
// rather than show one that may have expired or been replaced.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace casoru {

class ClockTimer;

class SupportAccessCodeScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool hasCode READ hasCode NOTIFY changed)
    // The code in the groups it is read out in.
    Q_PROPERTY(QString code READ groupedCode NOTIFY changed)
    Q_PROPERTY(QString requestedBy READ requestedBy NOTIFY changed)
    Q_PROPERTY(QString reason READ reason NOTIFY changed)
    Q_PROPERTY(int remainingSeconds READ remainingSeconds NOTIFY changed)
    // "Expires in 9:05", or the expired sentence.
    Q_PROPERTY(QString expiryText READ expiryText NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
    // Loads at creation from QML; tests call loadNow() themselves.
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    explicit SupportAccessCodeScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    bool failed() const { return !loading_ && !error_.isEmpty(); }
    bool hasCode() const { return !loading_ && error_.isEmpty() && !code_.isEmpty(); }
    QString groupedCode() const { return grouped(code_); }
    QString requestedBy() const { return requestedBy_; }
    QString reason() const { return reason_; }
    int remainingSeconds() const;
    QString expiryText() const;
    bool canCopy() const { return hasCode() && remainingSeconds() > 0; }

    Q_INVOKABLE void load();
    QCoro::Task<> loadNow();
    // Puts the code on the clipboard (while time remains) and says so.
    Q_INVOKABLE void copyCode();

    // "123 456" for six characters; any other length as it is.
    static QString grouped(const QString& code);
    // "9:05": whole minutes, then two-digit seconds.
    static QString countdown(qint64 seconds);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();

private:
    static QCoro::Task<> doLoad(QPointer<SupportAccessCodeScreenState> self);
    void tick();

    bool loading_ = true;
    QString error_;
    QString code_;
    QString requestedBy_;
    QString reason_;
    qint64 expiresAtMs_ = 0;
    bool autoLoad_ = false;
    ClockTimer* timer_;
};

}  // namespace casoru
