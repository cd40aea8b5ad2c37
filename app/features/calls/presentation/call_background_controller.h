#pragma once
// The effect the user chose for the own camera picture during calls, for
// the whole application: the call views draw it around the own camera
// (CallBackgroundPreview.qml) and the call engine resets it to none at each
// call start, answer and end. Only this side sees it; the outgoing video is
// the camera's own picture.
//
//   CallBackgroundController& effects = CallBackgroundController::instance();
//   effects.setBlurSigma(20); effects.setBlur();          // blurred at 20
//   connect(&effects, &CallBackgroundController::stateChanged, ...);  // real changes only

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>

#include <qcoro/qcorotask.h>

#include "app/features/calls/domain/call_background_state.h"

namespace casoru {

class CallManager;

class CallBackgroundController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int mode READ modeIndex NOTIFY stateChanged)
    Q_PROPERTY(double blurSigma READ blurSigma NOTIFY stateChanged)
    Q_PROPERTY(double effectiveBlurSigma READ effectiveBlurSigma NOTIFY stateChanged)
    Q_PROPERTY(QUrl imageSource READ imageSource NOTIFY stateChanged)
public:
    explicit CallBackgroundController(QObject* parent = nullptr);

    // The current registry's controller, made there on first use; it
    // follows the registry's call engine.
    static CallBackgroundController& instance();

    // Drops the effect whenever `engine` starts, answers or ends a call.
    void follow(CallManager* engine);

    const CallBackgroundState& state() const { return state_; }
    int modeIndex() const { return int(state_.mode); }
    double blurSigma() const { return state_.blurSigma; }
    double effectiveBlurSigma() const { return state_.effectiveBlurSigma(); }
    // Where the picture loads from: the bundled asset or the local file;
    // empty without a picture.
    QUrl imageSource() const;

    // Forgets the picture; the blur strength stays for a later blur.
    Q_INVOKABLE void setNone();
    Q_INVOKABLE void setBlur();
    // The mode stays: outside blur nothing visible changes.
    Q_INVOKABLE void setBlurSigma(double sigma);
    // A picture that cannot be decoded leaves the current effect (false).
    Q_INVOKABLE bool setImage(const QString& path);
    // Where an effect on the outgoing video would go; this platform sends
    // the camera as it is.
    QCoro::Task<> applyToSession();

    // The bundled asset ("assets/…") or the local file a path names.
    static QUrl sourceOf(const QString& path);

signals:
    void stateChanged();

private:
    void set(const CallBackgroundState& next);

    CallBackgroundState state_;
    QMetaObject::Connection followed_;
};

// QML's `CallBackgroundController` singleton: the registry's instance, which
// no engine deletes.
struct CallBackgroundControllerSingleton {
    Q_GADGET
    QML_FOREIGN(casoru::CallBackgroundController)
    QML_NAMED_ELEMENT(CallBackgroundController)
    QML_SINGLETON
public:
    static CallBackgroundController* create(QQmlEngine*, QJSEngine*);
};

}  // namespace casoru
