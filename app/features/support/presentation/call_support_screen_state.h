#pragma once
// The logic of CallSupportScreen.qml: a voice exchange with the support
// assistant shown as a telephone call. After a short "calling" pause the
// alert sounds and the call timer runs; while the talk button is held the
// screen's own SupportVoiceService records, and on release the recording
// goes as one voice turn whose words and answer become transcript lines
// (the service plays the spoken answer). Only hang-up closes the voice
// conversation; leaving any other way just stops the recorder and player.
//
// The microphone never stays open after the button is let go: a release
// that comes while the recording is still starting stops it as soon as it
// has started, and nothing is sent.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/features/support/presentation/support_entries_model.h"

namespace casoru {

class ClockTimer;
class SupportVoiceService;

class CallSupportScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool connecting READ connecting NOTIFY changed)
    Q_PROPERTY(bool talking READ talking NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(int seconds READ seconds NOTIFY secondsChanged)
    // "m:ss", minutes unpadded ("0:07", "60:00").
    Q_PROPERTY(QString timeText READ timeText NOTIFY secondsChanged)
    Q_PROPERTY(casoru::SupportEntriesModel* lines READ lines CONSTANT)
public:
    static constexpr qint64 kConnectMs = 1400;

    explicit CallSupportScreenState(QObject* parent = nullptr);
    ~CallSupportScreenState() override;

    bool connecting() const { return connecting_; }
    bool talking() const { return talking_; }
    bool busy() const { return busy_; }
    QString status() const { return status_; }
    QString language() const { return language_; }
    int seconds() const { return seconds_; }
    QString timeText() const { return formatCallTime(seconds_); }
    SupportEntriesModel* lines() { return &lines_; }
    SupportVoiceService& voice() { return *voice_; }

    static QString formatCallTime(int seconds);

    // Places the call: the opening pause, the alert, the timer.
    Q_INVOKABLE void start();
    // The talk button going down, and coming up (or its press cancelled).
    Q_INVOKABLE void pressTalk();
    Q_INVOKABLE void releaseTalk();
    // Closes the voice conversation, then leaves the screen.
    Q_INVOKABLE void hangUp();
    // Leaves without closing the conversation (the back arrow).
    Q_INVOKABLE void leave();

signals:
    void changed();
    void secondsChanged();

private:
    void stopTalk();
    void setStatus(const QString& text);

    std::unique_ptr<SupportVoiceService> voice_;
    SupportEntriesModel lines_;
    ClockTimer* timer_ = nullptr;
    bool started_ = false;
    bool connecting_ = true;
    bool talking_ = false;
    bool busy_ = false;
    // A press was taken and its recording is still starting.
    bool starting_ = false;
    bool releasedWhileStarting_ = false;
    QString status_;
    QString language_;
    int seconds_ = 0;
};

}  // namespace casoru
