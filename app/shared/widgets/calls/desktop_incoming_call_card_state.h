#pragma once
// What the desktop's incoming-call card shows of the call engine: whether a
// one-to-one call rings, who calls (the connections' name and picture when
// the caller is one of them, else the name the call came with), whether it
// is a video call, and the card's two answers.
//
//   DesktopIncomingCallCardState { id: ringing }
//   DesktopIncomingCallCard { visible: ringing.shown; callerName: ringing.callerName; ... }

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

namespace casoru {

class CallManager;

class DesktopIncomingCallCardState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString callerName READ callerName NOTIFY changed)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY changed)
    Q_PROPERTY(bool video READ video NOTIFY changed)
public:
    explicit DesktopIncomingCallCardState(QObject* parent = nullptr);

    bool shown() const { return !callerId_.isEmpty(); }
    QString callerName() const { return callerName_; }
    QString pictureUrl() const { return pictureUrl_; }
    bool video() const { return video_; }

    // Answers with the camera for a video call, then brings the call console up.
    Q_INVOKABLE void accept();
    Q_INVOKABLE void decline();

signals:
    void changed();

private:
    void follow();
    QCoro::Task<> resolveCaller(QString callerId);

    QPointer<CallManager> engine_;
    QString callerId_;
    QString callerName_;
    QString pictureUrl_;
    bool video_ = false;
    // What rings is a group invitation.
    bool group_ = false;
};

}  // namespace casoru
