/*
 * Translates pointer, wheel and key input on a surface into RemoteControlEvent values and passes
 * them to the shared RemoteControlService. setSurfaceSize() has to come before pointer input,
 * because positions are divided by that size. A press stores its button for the release that
 * follows, which arrives without one. Only the key methods consult controlling(), and their result
 * tells the caller whether the key was taken.
 */
#include "app/features/calls/presentation/remote_control_capture_state.h"

#include <algorithm>

#include "app/services/calls/remote_control_event.h"
#include "app/services/calls/remote_control_service.h"

namespace casoru {

// pressed_ gets its first value here because the header only forward-declares PointerButton and
// cannot name its values. The service is a shared instance that this object does not own.
RemoteControlCaptureState::RemoteControlCaptureState(QObject* parent)
    : QObject(parent), service_(&RemoteControlService::instance()), pressed_(PointerButton::left)
{
    connect(service_, &RemoteControlService::changed, this, &RemoteControlCaptureState::changed);
}

RemoteControlCaptureState::~RemoteControlCaptureState() = default;

bool RemoteControlCaptureState::controlling() const
{
    return service_->state() == RemoteControlService::State::controlling;
}

void RemoteControlCaptureState::setSurfaceSize(qreal width, qreal height)
{
    width_ = width;
    height_ = height;
}

double RemoteControlCaptureState::fractionX(qreal x) const
{
    // Both sides are tested, so before the first layout x and y are both 0 and no division by zero
    // occurs.
    if (width_ <= 0 || height_ <= 0)
        return 0.0;
    // A drag can leave the surface, hence the clamp: at a width of 800, x = 200 gives 0.25 and x =
    // 900 gives 1.
    return std::clamp(double(x / width_), 0.0, 1.0);
}

double RemoteControlCaptureState::fractionY(qreal y) const
{
    if (width_ <= 0 || height_ <= 0)
        return 0.0;
    return std::clamp(double(y / height_), 0.0, 1.0);
}

void RemoteControlCaptureState::pointerMoved(qreal x, qreal y)
{
    service_->sendInput(RemoteControlEvent::pointerMove(fractionX(x), fractionY(y)));
}

void RemoteControlCaptureState::pointerPressed(int buttons, qreal x, qreal y)
{
    // One button is chosen from the set, with right before middle before left; left and right held
    // together are reported as right.
    if (buttons & Qt::RightButton)
        pressed_ = PointerButton::right;
    else if (buttons & Qt::MiddleButton)
        pressed_ = PointerButton::middle;
    else
        pressed_ = PointerButton::left;
    service_->sendInput(RemoteControlEvent::pointerDown(pressed_, fractionX(x), fractionY(y)));
}

void RemoteControlCaptureState::pointerReleased(qreal x, qreal y)
{
    service_->sendInput(RemoteControlEvent::pointerUp(pressed_, fractionX(x), fractionY(y)));
    pressed_ = PointerButton::left;
}

void RemoteControlCaptureState::wheel(qreal pixelDx, qreal pixelDy, qreal angleDx, qreal angleDy)
{
    // The toolkit's deltas grow away from the user and to the left; the wire
    // wants positive down and right, 50 logical pixels to a wheel notch.
    double dx = 0.0 - pixelDx;
    // Subtracting from 0.0 instead of negating keeps a zero delta from becoming -0.0.
    double dy = 0.0 - pixelDy;
    if (pixelDx == 0 && pixelDy == 0) {
        // Used only when both pixel deltas are zero. One notch towards the user, angleDy = -120,
        // gives dy = 50.
        dx = 0.0 - angleDx / 120.0 * 50.0;
        dy = 0.0 - angleDy / 120.0 * 50.0;
    }
    if (dx == 0 && dy == 0)
        return;
    service_->sendInput(RemoteControlEvent::pointerScroll(dx, dy));
}

std::int64_t RemoteControlCaptureState::keyCodeFor(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Delete: return 0x7F;
    default: break;
    }
    // Letters travel in lower case whether or not Shift is held: Key_B, 0x42, becomes 0x62. The
    // typed case is carried by the text event in keyPressed().
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey - Qt::Key_A + 'a';
    return qtKey;
}

bool RemoteControlCaptureState::keyPressed(int key, const QString& text)
{
    if (!controlling())
        return false;
    service_->sendInput(RemoteControlEvent::keyDown(keyCodeFor(key)));
    // Enter, Escape or Delete can come with a control character as text; those go out as a key
    // only. A printable key sends its key event first and then its text.
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F)
        service_->sendInput(RemoteControlEvent::textInput(text));
    return true;
}

bool RemoteControlCaptureState::keyReleased(int key, bool autoRepeat)
{
    if (!controlling())
        return false;
    // A held key repeats as presses; the one release is the real one.
    if (!autoRepeat)
        service_->sendInput(RemoteControlEvent::keyUp(keyCodeFor(key)));
    // A swallowed repeat still counts as taken, so the caller does not handle it locally.
    return true;
}

}  // namespace casoru
