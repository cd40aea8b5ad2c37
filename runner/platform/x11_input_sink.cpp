#include "runner/platform/x11_input_sink.h"

#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include <xkbcommon/xkbcommon.h>

// Xlib's macros (Bool, None, Status...) clash with Qt: include it last.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>

namespace runner {
namespace {

// Requests that the server may refuse (a keycode another client just took,
// a monitor list it cannot give) must not end the process, which is what
// Xlib's default error handler does.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : display_(d)
    {
        XSync(display_, False);
        failed_ = false;
        previous_ = XSetErrorHandler(&ErrorTrap::onError);
    }
    ~ErrorTrap()
    {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    bool failed()
    {
        XSync(display_, False);
        return failed_;
    }

private:
    static int onError(Display*, XErrorEvent*)
    {
        failed_ = true;
        return 0;
    }
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
    static inline bool failed_ = false;
};

bool isHighSurrogate(char16_t u)
{
    return u >= 0xd800 && u <= 0xdbff;
}
bool isLowSurrogate(char16_t u)
{
    return u >= 0xdc00 && u <= 0xdfff;
}

}  // namespace

unsigned long keysymForCodepoint(char32_t cp)
{
    switch (cp) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0a:
    case 0x0d: return XK_Return;
    case 0x1b: return XK_Escape;
    case 0x7f: return XK_Delete;
    default: break;
    }
    if (cp < 0x20 || (cp >= 0x80 && cp < 0xa0) || (cp >= 0xd800 && cp <= 0xdfff) || cp > 0x10ffff)
        return 0;
    const xkb_keysym_t sym = xkb_utf32_to_keysym(cp);
    if (sym != XKB_KEY_NoSymbol)
        return sym;
    return 0x01000000UL | cp;
}

X11InputSink::X11InputSink(std::chrono::milliseconds restoreDelay) : restoreDelay_(restoreDelay) {}

X11InputSink::~X11InputSink()
{
    if (display_) {
        restoreKeyboardMapping();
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
    int rrMajor = 0, rrMinor = 0;
    hasMonitors_ = XRRQueryExtension(display_, &eventBase, &errorBase) &&
        XRRQueryVersion(display_, &rrMajor, &rrMinor) && (rrMajor > 1 || (rrMajor == 1 && rrMinor >= 5));
    return hasXTest_;
}

bool X11InputSink::ready()
{
    return open();
}

QRect X11InputSink::primaryMonitor()
{
    const int screen = DefaultScreen(display_);
    const QRect whole(0, 0, DisplayWidth(display_, screen), DisplayHeight(display_, screen));
    if (!hasMonitors_)
        return whole;
    int count = 0;
    XRRMonitorInfo* monitors = nullptr;
    {
        ErrorTrap trap(display_);
        monitors = XRRGetMonitors(display_, RootWindow(display_, screen), True, &count);
        if (trap.failed()) {
            if (monitors)
                XRRFreeMonitors(monitors);
            return whole;
        }
    }
    QRect out = whole;
    if (monitors && count > 0) {
        const XRRMonitorInfo* chosen = &monitors[0];
        for (int i = 0; i < count; ++i)
            if (monitors[i].primary) {
                chosen = &monitors[i];
                break;
            }
        if (chosen->width > 0 && chosen->height > 0)
            out = QRect(chosen->x, chosen->y, chosen->width, chosen->height);
    }
    if (monitors)
        XRRFreeMonitors(monitors);
    return out;
}

std::optional<QSizeF> X11InputSink::primaryScreenSize()
{
    if (!open())
        return std::nullopt;
    const QRect m = primaryMonitor();
    return QSizeF(m.width(), m.height());
}

void X11InputSink::perform(const InputStep& step)
{
    if (!open())
        return;
    // A high surrogate waits for its low half; anything else in between
    // leaves it alone, and a lone one is dropped.
    if (step.kind != InputStep::Kind::TypeUnit)
        pendingHighSurrogate_ = 0;
    switch (step.kind) {
    case InputStep::Kind::MoveAbsolute: {
        // 0..65535 spans the monitor. Half a step is added back before
        // taking the pixel, undoing the rounding onto the scale, so that a
        // fraction lands on the pixel it falls in (0.75 of 1080 on 810).
        const QRect m = primaryMonitor();
        const auto pixel = [](int v, int size) {
            return int(std::min<long>(size - 1, (2L * v + 1) * size / (2L * 65535)));
        };
        const int px = pixel(step.x, m.width());
        const int py = pixel(step.y, m.height());
        XTestFakeMotionEvent(display_, DefaultScreen(display_), m.x() + px, m.y() + py, CurrentTime);
        break;
    }
    case InputStep::Kind::ButtonDown:
    case InputStep::Kind::ButtonUp: {
        const unsigned button = step.button == MouseButton::Right ? 3 : step.button == MouseButton::Middle ? 2 : 1;
        XTestFakeButtonEvent(display_, button, step.kind == InputStep::Kind::ButtonDown, CurrentTime);
        break;
    }
    case InputStep::Kind::WheelVertical: {
        // X has no partial notches: the remainder waits for the next movement.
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
    case InputStep::Kind::KeyUp: key(step.unit, step.kind == InputStep::Kind::KeyDown); break;
    case InputStep::Kind::TypeUnit:
        if (isHighSurrogate(step.unit)) {
            pendingHighSurrogate_ = step.unit;
        } else if (isLowSurrogate(step.unit)) {
            if (pendingHighSurrogate_)
                type(0x10000 + ((char32_t(pendingHighSurrogate_) - 0xd800) << 10) + (char32_t(step.unit) - 0xdc00));
            pendingHighSurrogate_ = 0;
        } else {
            type(step.unit);
        }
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

void X11InputSink::refreshKeymap()
{
    // Layout changes by other programs reach this connection as
    // MappingNotify; nothing else is read from it.
    while (XPending(display_)) {
        XEvent ev;
        XNextEvent(display_, &ev);
        if (ev.type == MappingNotify)
            XRefreshKeyboardMapping(&ev.xmapping);
    }
}

int X11InputSink::layoutKeycode(unsigned long sym)
{
    if (sym == 0)
        return 0;
    refreshKeymap();
    const int code = XKeysymToKeycode(display_, sym);
    for (const auto& s : spares_)
        if (s.keycode == code && s.keysym != 0)
            return 0;
    return code;
}

void X11InputSink::key(char16_t unit, bool press)
{
    // The key that yields the character in any shift state, pressed as it
    // is: the shift state is the controller's to send. Surrogates name no
    // character of their own.
    // A release lets go of the key its press went down on, even when the
    // layout has changed in between.
    const auto pressedAt = pressedKeys_.find(unit);
    const int code =
        !press && pressedAt != pressedKeys_.end() ? pressedAt->second : layoutKeycode(keysymForCodepoint(unit));
    if (!press && pressedAt != pressedKeys_.end())
        pressedKeys_.erase(pressedAt);
    if (code == 0)
        return;
    if (press)
        pressedKeys_.emplace(unit, code);
    XTestFakeKeyEvent(display_, unsigned(code), press, CurrentTime);
}

void X11InputSink::type(char32_t codepoint)
{
    const unsigned long sym = keysymForCodepoint(codepoint);
    if (sym == 0)
        return;
    int code = layoutKeycode(sym);
    bool needShift = false;
    if (code != 0) {
        const KeySym base = XkbKeycodeToKeysym(display_, KeyCode(code), 0, 0);
        const KeySym shifted = XkbKeycodeToKeysym(display_, KeyCode(code), 0, 1);
        XkbStateRec state{};
        XkbGetState(display_, XkbUseCoreKbd, &state);
        // Shift or Caps Lock held on this desktop would change what the key
        // yields; so would another group. The spare key yields the same in
        // every state.
        const bool plainState = state.group == 0 && (state.mods & (ShiftMask | LockMask)) == 0;
        if (plainState && base == sym)
            needShift = false;
        else if (plainState && shifted == sym)
            needShift = true;
        else
            code = 0;
    }
    const int shift = needShift ? layoutKeycode(XK_Shift_L) : 0;
    if (needShift && shift == 0)
        code = 0;
    if (code == 0) {
        code = borrowSpare(sym);
        needShift = false;
    }
    if (code == 0)
        return;
    if (needShift)
        XTestFakeKeyEvent(display_, unsigned(shift), True, CurrentTime);
    XTestFakeKeyEvent(display_, unsigned(code), True, CurrentTime);
    XTestFakeKeyEvent(display_, unsigned(code), False, CurrentTime);
    if (needShift)
        XTestFakeKeyEvent(display_, unsigned(shift), False, CurrentTime);
    XSync(display_, False);
}

void X11InputSink::findSpares()
{
    sparesSearched_ = true;
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display_, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(display_, KeyCode(minCode), maxCode - minCode + 1, &perCode);
    if (!map)
        return;
    // The highest free keycodes: the low ones belong to real keys. Several,
    // so that characters typed in a row each get their own key and none is
    // remapped while a program may still be reading the previous keystroke.
    constexpr size_t kMaxSpares = 16;
    for (int code = maxCode; code >= minCode && spares_.size() < kMaxSpares; --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            empty = empty && map[(code - minCode) * perCode + i] == NoSymbol;
        if (empty)
            spares_.push_back(Spare{code, 0, 0});
    }
    XFree(map);
}

int X11InputSink::borrowSpare(unsigned long sym)
{
    if (!sparesSearched_)
        findSpares();
    if (spares_.empty())
        return 0;
    Spare* chosen = nullptr;
    for (auto& s : spares_)
        if (s.keysym == sym)
            chosen = &s;
    if (!chosen) {
        // The least recently used key, free ones first.
        chosen = &*std::min_element(spares_.begin(), spares_.end(),
                                    [](const Spare& a, const Spare& b) { return a.lastUse < b.lastUse; });
        KeySym syms[2] = {sym, sym};
        ErrorTrap trap(display_);
        XChangeKeyboardMapping(display_, chosen->keycode, 2, syms, 1);
        if (trap.failed())
            return 0;
        chosen->keysym = sym;
    }
    chosen->lastUse = ++useCounter_;
    if (!restoreTimer_) {
        restoreTimer_ = std::make_unique<QTimer>();
        restoreTimer_->setSingleShot(true);
        QObject::connect(restoreTimer_.get(), &QTimer::timeout, [this] { restoreKeyboardMapping(); });
    }
    restoreTimer_->start(restoreDelay_);
    return chosen->keycode;
}

void X11InputSink::restoreKeyboardMapping()
{
    if (restoreTimer_)
        restoreTimer_->stop();
    if (!display_)
        return;
    for (auto& s : spares_) {
        if (s.keysym == 0)
            continue;
        // Only a key that still carries what we put there is ours to clear:
        // a layout loaded meanwhile may have given it a meaning.
        int perCode = 0;
        KeySym* now = XGetKeyboardMapping(display_, KeyCode(s.keycode), 1, &perCode);
        bool ours = now != nullptr;
        for (int i = 0; now && i < perCode; ++i)
            ours = ours && (now[i] == s.keysym || now[i] == NoSymbol);
        if (now)
            XFree(now);
        if (ours) {
            KeySym none[2] = {NoSymbol, NoSymbol};
            ErrorTrap trap(display_);
            XChangeKeyboardMapping(display_, s.keycode, 2, none, 1);
        }
        s.keysym = 0;
        s.lastUse = 0;
    }
    // The free keys may differ next time (another layout).
    spares_.clear();
    sparesSearched_ = false;
    XSync(display_, False);
}

}  // namespace runner
