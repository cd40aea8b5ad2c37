#pragma once
// The logic of CallDialpad.qml: the typed number, which action keys may be
// pressed, and the key tones. Each key press cuts off the tone still
// sounding and plays the key's clip from memory on the panel's one player;
// a failing sound output is ignored and the key press goes on.
//
//   CallDialpadState pad;
//   pad.press("1"); pad.press("2"); pad.backspace();   // number() == "1"
//   connect(&pad, &CallDialpadState::digit, ...);      // each key, after the press

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/features/calls/domain/dtmf_tones.h"

namespace casoru {

class AudioPlayer;

class CallDialpadState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString number READ number NOTIFY numberChanged)
    Q_PROPERTY(bool callEnabled READ callEnabled WRITE setCallEnabled NOTIFY numberChanged)
    Q_PROPERTY(bool callKeyEnabled READ callKeyEnabled NOTIFY numberChanged)
    Q_PROPERTY(bool backspaceEnabled READ backspaceEnabled NOTIFY numberChanged)
public:
    // The keys in their rows, left to right, top to bottom.
    static const QStringList& keys();

    explicit CallDialpadState(QObject* parent = nullptr);
    ~CallDialpadState() override;

    QString number() const { return number_; }
    bool callEnabled() const { return callEnabled_; }
    void setCallEnabled(bool on);
    bool callKeyEnabled() const { return callEnabled_ && !number_.isEmpty(); }
    bool backspaceEnabled() const { return !number_.isEmpty(); }
    const DtmfToneCache& tones() const { return tones_; }
    AudioPlayer* player() const { return player_.get(); }

    // One of the twelve keys.
    Q_INVOKABLE void press(const QString& key);
    Q_INVOKABLE void backspace();
    // Emits callRequested with the typed number, untrimmed.
    Q_INVOKABLE void call();
    Q_INVOKABLE QStringList keyList() const { return keys(); }

signals:
    void numberChanged();
    void digit(const QString& key);
    void callRequested(const QString& number);

private:
    void playTone(const QString& key);

    QString number_;
    bool callEnabled_ = true;
    std::unique_ptr<AudioPlayer> player_;
    DtmfToneCache tones_;
};

}  // namespace casoru
