#pragma once
// The controlling side's capture over the peer's picture: while this side
// controls the peer's screen, pointer, wheel and keys over the surface
// become remote-control events, positions as fractions of the surface.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace casoru {

class RemoteControlService;
enum class PointerButton;

class RemoteControlCaptureState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool controlling READ controlling NOTIFY changed)

public:
    explicit RemoteControlCaptureState(QObject* parent = nullptr);
    ~RemoteControlCaptureState() override;

    bool controlling() const;

    // The surface's size at its last layout.
    Q_INVOKABLE void setSurfaceSize(qreal width, qreal height);
    Q_INVOKABLE void pointerMoved(qreal x, qreal y);
    // buttons: the event's pressed-button set (Qt.MouseButtons).
    Q_INVOKABLE void pointerPressed(int buttons, qreal x, qreal y);
    Q_INVOKABLE void pointerReleased(qreal x, qreal y);
    // pixelDx/pixelDy: the scroll in logical pixels when the device gives
    // them; otherwise the wheel's angle in eighths of a degree.
    Q_INVOKABLE void wheel(qreal pixelDx, qreal pixelDy, qreal angleDx, qreal angleDy);
    // True when the key was taken (always while controlling).
    Q_INVOKABLE bool keyPressed(int key, const QString& text);
    Q_INVOKABLE bool keyReleased(int key, bool autoRepeat);

    // The code a key travels with: the base character of a key that yields
    // one, the control character of the editing keys, else the toolkit's
    // code (above 0xFFFF).
    static std::int64_t keyCodeFor(int qtKey);

signals:
    void changed();

private:
    double fractionX(qreal x) const;
    double fractionY(qreal y) const;

    RemoteControlService* service_;
    qreal width_ = 0;
    qreal height_ = 0;
    PointerButton pressed_;
};

}  // namespace casoru
