#pragma once
// The logic of InCallControls.qml, the company voice tab's own controls
// of the call under way: mute, the output route, the keypad that sends
// telephone tones into the call, and hang up. Each follows the call engine.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class CallManager;

class InCallControlsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString muteLabel READ muteLabel NOTIFY changed)
    Q_PROPERTY(bool muteEnabled READ muteEnabled NOTIFY changed)
    Q_PROPERTY(QString speakerLabel READ speakerLabel NOTIFY changed)
    Q_PROPERTY(bool speakerEnabled READ speakerEnabled NOTIFY changed)
    Q_PROPERTY(bool keypadEnabled READ keypadEnabled NOTIFY changed)
public:
    explicit InCallControlsState(QObject* parent = nullptr);

    // "Mute", or "Unmute" while muted.
    QString muteLabel() const;
    // Only while the call has a local stream.
    bool muteEnabled() const;
    // "Speaker", or "Earpiece" while the speaker is on.
    QString speakerLabel() const;
    // Only in a connected call.
    bool speakerEnabled() const;
    bool keypadEnabled() const;

    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleSpeaker();
    // One key of the keypad sheet, as a telephone event into the call.
    Q_INVOKABLE bool sendDigit(const QString& key);
    Q_INVOKABLE void hangUp();

signals:
    void changed();

private:
    CallManager& calls_;
};

}  // namespace casoru
