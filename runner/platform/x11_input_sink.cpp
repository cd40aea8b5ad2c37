#include "runner/platform/x11_input_sink.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace runner {

unsigned long keysymForUnit(char16_t unit)
{
    switch (unit) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0a:
    case 0x0d: return XK_Return;
    case 0x1b: return XK_Escape;
    case 0x7f: return XK_Delete;
    default: break;
    }
    if ((unit >= 0x20 && unit <= 0x7e) || (unit >= 0xa0 && unit <= 0xff))
        return unit;
    if (unit < 0x20 || (unit >= 0x80 && unit < 0xa0) || (unit >= 0xd800 && unit <= 0xdfff))
        return NoSymbol;
    return 0x01000000UL | unit;
}

X11InputSink::~X11InputSink()
{
    if (display_) {
        releaseSpare();
        XCloseDisplay(display_);
    }
}

bool X11InputSink::open()
{
    if (display_)
        return hasXTest_;
    if (triedOpen_)
        return false;
    triedOpen_ = true;
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    display_ = XOpenDisplay(name);
    if (!display_)
        return false;
    int eventBase, errorBase, major, minor;
    hasXTest_ = XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor);
    return hasXTest_;
}

bool X11InputSink::ready()
{
    return open();
}

std::optional<QSizeF> X11InputSink::primaryScreenSize()
{
    if (!open())
        return std::nullopt;
    const int screen = DefaultScreen(display_);
    return QSizeF(DisplayWidth(display_, screen), DisplayHeight(display_, screen));
}

void X11InputSink::perform(const InputStep& step)
{
    if (!open())
        return;
    const int screen = DefaultScreen(display_);
    switch (step.kind) {
    case InputStep::Kind::MoveAbsolute: {
        // 0..65535 spans the whole screen; 65535 lands on the last pixel.
        const long w = DisplayWidth(display_, screen);
        const long h = DisplayHeight(display_, screen);
        const int px = int(std::min<long>(w - 1, long(step.x) * w / 65536));
        const int py = int(std::min<long>(h - 1, long(step.y) * h / 65536));
        XTestFakeMotionEvent(display_, screen, px, py, CurrentTime);
        break;
    }
    case InputStep::Kind::ButtonDown:
    case InputStep::Kind::ButtonUp: {
        const unsigned button = step.button == MouseButton::Right ? 3 : step.button == MouseButton::Middle ? 2 : 1;
        XTestFakeButtonEvent(display_, button, step.kind == InputStep::Kind::ButtonDown, CurrentTime);
        break;
    }
    case InputStep::Kind::WheelVertical: {
        // X has no partial notches: keep the remainder for the next movement.
        wheelVertical_ += step.amount;
        const int notches = wheelVertical_ / 120;
        wheelVertical_ -= notches * 120;
        if (notches > 0)
            clickButton(4, notches);
        else if (notches < 0)
            clickButton(5, -notches);
        break;
    }
    case InputStep::Kind::WheelHorizontal: {
        wheelHorizontal_ += step.amount;
        const int notches = wheelHorizontal_ / 120;
        wheelHorizontal_ -= notches * 120;
        if (notches > 0)
            clickButton(7, notches);
        else if (notches < 0)
            clickButton(6, -notches);
        break;
    }
    case InputStep::Kind::KeyDown:
    case InputStep::Kind::KeyUp:
        key(step.unit, step.kind == InputStep::Kind::KeyDown);
        break;
    case InputStep::Kind::TypeUnit:
        type(step.unit);
        break;
    }
    XFlush(display_);
}

void X11InputSink::clickButton(unsigned button, int times)
{
    for (int i = 0; i < times; ++i) {
        XTestFakeButtonEvent(display_, button, True, CurrentTime);
        XTestFakeButtonEvent(display_, button, False, CurrentTime);
    }
}

void X11InputSink::key(char16_t unit, bool press)
{
    const KeySym sym = keysymForUnit(unit);
    if (sym == NoSymbol)
        return;
    // The key that yields the character, whatever shift state that needs:
    // the shift state itself is the controller's to send.
    const KeyCode code = XKeysymToKeycode(display_, sym);
    if (code == 0)
        return;
    XTestFakeKeyEvent(display_, code, press, CurrentTime);
}

void X11InputSink::type(char16_t unit)
{
    const KeySym sym = keysymForUnit(unit);
    if (sym == NoSymbol)
        return;
    KeyCode code = XKeysymToKeycode(display_, sym);
    bool needShift = false;
    if (code != 0) {
        const KeySym base = XkbKeycodeToKeysym(display_, code, 0, 0);
        const KeySym shifted = XkbKeycodeToKeysym(display_, code, 0, 1);
        if (base == sym)
            needShift = false;
        else if (shifted == sym)
            needShift = true;
        else
            code = 0;  // only reachable through another level: use the spare key
    }
    if (code == 0) {
        const int spare = spareKeycode();
        if (spare == 0)
            return;
        KeySym syms[2] = {sym, sym};
        XChangeKeyboardMapping(display_, spare, 2, syms, 1);
        XSync(display_, False);
        spareMapped_ = true;
        code = KeyCode(spare);
    }
    const KeyCode shift = needShift ? XKeysymToKeycode(display_, XK_Shift_L) : 0;
    if (shift)
        XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    XSync(display_, False);
}

int X11InputSink::spareKeycode()
{
    if (spare_)
        return spare_;
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display_, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display_, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    if (!map)
        return 0;
    // Prefer the highest free keycode: the low ones belong to real keys.
    for (int code = maxCode; code >= minCode && !spare_; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty)
            spare_ = code;
    }
    XFree(map);
    return spare_;
}

void X11InputSink::releaseSpare()
{
    if (!spare_ || !spareMapped_)
        return;
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display_, spare_, 2, none, 1);
    XSync(display_, False);
    spareMapped_ = false;
}

}  // namespace runner
