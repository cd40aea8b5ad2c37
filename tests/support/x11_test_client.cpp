/*
 * Acts as an ordinary X11 program on a connection of its own: it records the keys and buttons that
 * reach its focused window, and it reads or changes the keyboard map, monitors, selections and
 * other windows of the display. showFocusedWindow() has to succeed before key events are read,
 * because dispatch() looks up their text through the input context made there. waitForEvents() and
 * drainFor() both fill events_ through dispatch(). Xlib buffers requests, so methods such as
 * setKeysyms() and addMonitor() finish with XSync, which returns once the server has handled them.
 */
#include "x11_test_client.h"

#include <QDeadlineTimer>

#include <clocale>
#include <poll.h>

// Xlib's macros (Bool, None, Status...) clash with Qt: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace casoru::testing {
namespace {

// Windows of other programs can vanish between two requests; that is an
// error reply, not a reason to end the test process as Xlib's default
// handler would.
class IgnoreErrors {
public:
    // Xlib has one error handler for the whole process, so while an object of this class lives,
    // errors on other connections are swallowed too.
    explicit IgnoreErrors(Display* d) : display_(d)
    {
        // Errors of requests sent earlier still go to the handler that was in place for them.
        XSync(display_, False);
        previous_ = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~IgnoreErrors()
    {
        // Errors arrive later than the requests that cause them. This round trip brings in those
        // of the guarded requests before the old handler returns.
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }

private:
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// Watches the socket alone: events that Xlib has already moved into its own queue do not end the
// wait, so the loops here look into the queue before they call this.
bool waitReadable(Display* d, int ms)
{
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

}  // namespace

X11TestClient::X11TestClient(const QString& display)
{
    // Text lookups go through an input context, as in any program that
    // takes typed text; the UTF-8 locale lets it yield any character.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    display_ = XOpenDisplay(display.toLocal8Bit().constData());
    if (!display_)
        error_ = QStringLiteral("cannot open display %1").arg(display);
}

X11TestClient::~X11TestClient()
{
    if (!display_)
        return;
    // The input context belongs to the input method, so it goes first, and both need the
    // connection that is closed last.
    if (ic_)
        XDestroyIC(static_cast<XIC>(ic_));
    if (im_)
        XCloseIM(static_cast<XIM>(im_));
    if (window_)
        XDestroyWindow(display_, window_);
    if (selectionWindow_)
        XDestroyWindow(display_, selectionWindow_);
    // The server then destroys the windows this client still has, such as those from
    // createColourWindow().
    XCloseDisplay(display_);
}

bool X11TestClient::showFocusedWindow(const QRect& rect)
{
    if (!display_)
        return false;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attrs{};
    // A window manager leaves such a window alone, so it appears at exactly rect and without a
    // frame. Nobody hands it the focus either, hence the XSetInputFocus below.
    attrs.override_redirect = True;
    attrs.background_pixel = WhitePixel(display_, screen);
    attrs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | StructureNotifyMask;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), rect.x(), rect.y(), unsigned(rect.width()),
                            unsigned(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
    // Picks Xlib's built-in input method, so that typed text does not depend on an input method
    // server set up in the environment.
    XSetLocaleModifiers("@im=none");
    im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    if (!im_) {
        error_ = QStringLiteral("no input method");
        return false;
    }
    ic_ = XCreateIC(static_cast<XIM>(im_), XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, window_,
                    XNFocusWindow, window_, nullptr);
    if (!ic_) {
        error_ = QStringLiteral("no input context");
        return false;
    }
    XMapRaised(display_, window_);
    XSync(display_, False);
    // Focusing a window that is not viewable is a protocol error, so the focus waits for
    // MapNotify. Other events read in this loop are dropped, not recorded.
    QDeadlineTimer deadline(3000);
    bool mapped = false;
    while (!mapped && !deadline.hasExpired()) {
        while (XPending(display_)) {
            XEvent ev;
            XNextEvent(display_, &ev);
            if (ev.type == MapNotify && ev.xmap.window == window_)
                mapped = true;
        }
        if (!mapped)
            waitReadable(display_, 20);
    }
    if (!mapped) {
        error_ = QStringLiteral("the test window was not mapped");
        return false;
    }
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    XSetICFocus(static_cast<XIC>(ic_));
    XSync(display_, False);
    return true;
}

void X11TestClient::dispatch()
{
    while (XPending(display_)) {
        XEvent ev;
        XNextEvent(display_, &ev);
        if (ev.type == MappingNotify) {
            // Xlib keeps a copy of the keyboard map. Without the refresh, keys pressed after a
            // setKeysyms() would be looked up in the old one.
            XRefreshKeyboardMapping(&ev.xmapping);
            continue;
        }
        // The input method sees each event first. One that it takes, such as a dead key that
        // starts a composed character, leaves no record.
        if (XFilterEvent(&ev, None))
            continue;
        RecordedEvent rec{RecordedEvent::Type::KeyDown};
        switch (ev.type) {
        case KeyPress: {
            rec.type = RecordedEvent::Type::KeyDown;
            rec.detail = ev.xkey.keycode;
            char buf[64];
            KeySym sym = NoSymbol;
            Status status = 0;
            // The text is not NUL-terminated, so n gives its length. Keys without text, such as
            // Shift, are still recorded, with an empty text, and so is a press whose text does not
            // fit the buffer.
            const int n = Xutf8LookupString(static_cast<XIC>(ic_), &ev.xkey, buf, sizeof buf, &sym, &status);
            if (n > 0 && (status == XLookupChars || status == XLookupBoth))
                rec.text = QString::fromUtf8(buf, n);
            break;
        }
        case KeyRelease:
            rec.type = RecordedEvent::Type::KeyUp;
            rec.detail = ev.xkey.keycode;
            break;
        case ButtonPress:
            rec.type = RecordedEvent::Type::ButtonDown;
            // X reports a wheel step as a press and release of button 4 or 5, so vertical
            // scrolling is recorded here as well.
            rec.detail = ev.xbutton.button;
            break;
        case ButtonRelease:
            rec.type = RecordedEvent::Type::ButtonUp;
            rec.detail = ev.xbutton.button;
            break;
        default: continue;
        }
        events_.push_back(rec);
    }
}

// done gets all of events_, including what came before the call, so a condition that already holds
// returns at once. It is tested before the deadline, which gives even a timeout of 0 one full
// round.
bool X11TestClient::waitForEvents(const std::function<bool(const std::vector<RecordedEvent>&)>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        XSync(display_, False);
        dispatch();
        if (done(events_))
            return true;
        if (deadline.hasExpired())
            return false;
        waitReadable(display_, 20);
    }
}

// Unlike waitForEvents() this does not end early: it keeps recording until ms have passed.
void X11TestClient::drainFor(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        XSync(display_, False);
        dispatch();
        waitReadable(display_, 10);
    }
    // Picks up what arrived during the last wait.
    dispatch();
}

QString X11TestClient::typedText() const
{
    QString out;
    // Releases and button events carry an empty text and add nothing.
    for (const auto& e : events_)
        out += e.text;
    return out;
}

QPoint X11TestClient::pointer() const
{
    Window root, child;
    int rx = -1, ry = -1, wx, wy;
    unsigned mask;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask);
    return {rx, ry};
}

std::vector<unsigned> X11TestClient::keysDown() const
{
    char keys[32] = {};
    XQueryKeymap(display_, keys);
    std::vector<unsigned> out;
    // The server sends one bit per keycode, lowest bit first: keycode 38 is bit 6 of byte 4.
    for (unsigned code = 0; code < 256; ++code)
        if (keys[code / 8] & (1 << (code % 8)))
            out.push_back(code);
    return out;
}

unsigned X11TestClient::buttonsDown() const
{
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rx, &ry, &wx, &wy, &mask);
    // The mask also holds modifiers such as Shift, which are cut off here. The result is a set of
    // mask bits, not button numbers: buttons 1 and 3 together give 256 + 1024 = 1280.
    return mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask);
}

// Returns the lowest keycode that carries keysym in any column, so typing it may still need a
// modifier. 0 means that no key has it; X keycodes start at 8.
unsigned X11TestClient::keycodeFor(unsigned long keysym) const
{
    int minCode = 0, maxCode = 0, per = 0;
    XDisplayKeycodes(display_, &minCode, &maxCode);
    KeySym* map = XGetKeyboardMapping(display_, KeyCode(minCode), maxCode - minCode + 1, &per);
    unsigned found = 0;
    // The map is one flat table with per entries for each keycode, beginning at minCode. With
    // minCode 8 and per 7, column 2 of keycode 10 is entry 2 * 7 + 2 = 16.
    for (int c = minCode; c <= maxCode && !found; ++c)
        for (int i = 0; i < per && !found; ++i)
            if (map[(c - minCode) * per + i] == keysym)
                found = unsigned(c);
    XFree(map);
    return found;
}

// Empty columns are left out, so an index in the result is not a column: a, NoSymbol, b comes back
// as {a, b}.
std::vector<unsigned long> X11TestClient::keysymsOf(unsigned keycode) const
{
    int per = 0;
    KeySym* map = XGetKeyboardMapping(display_, KeyCode(keycode), 1, &per);
    std::vector<unsigned long> out;
    for (int i = 0; i < per; ++i)
        if (map[i] != NoSymbol)
            out.push_back(map[i]);
    XFree(map);
    return out;
}

// Index 0 stands for the lowest keycode, not for keycode 0: when that is 8, keycode 38 is at index
// 30.
std::vector<std::vector<unsigned long>> X11TestClient::keyboardMapping() const
{
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(display_, &minCode, &maxCode);
    std::vector<std::vector<unsigned long>> out;
    for (int code = minCode; code <= maxCode; ++code)
        out.push_back(keysymsOf(unsigned(code)));
    return out;
}

// Replaces the symbols of one key for every program on the display. The list's length is passed as
// the number of columns, and the server announces the change with MappingNotify, which dispatch()
// handles.
void X11TestClient::setKeysyms(unsigned keycode, const std::vector<unsigned long>& keysyms)
{
    std::vector<KeySym> syms(keysyms.begin(), keysyms.end());
    XChangeKeyboardMapping(display_, int(keycode), int(syms.size()), syms.data(), 1);
    XSync(display_, False);
}

void X11TestClient::addMonitor(const char* name, const QRect& rect, bool primary)
{
    // Allocated with 0 outputs: the monitor is a named area of the screen, tied to no physical
    // output.
    XRRMonitorInfo* m = XRRAllocateMonitor(display_, 0);
    m->name = XInternAtom(display_, name, False);
    m->x = rect.x();
    m->y = rect.y();
    m->width = rect.width();
    m->height = rect.height();
    // The size in millimetres at 96 dpi, 25.4 mm to the inch: 1920 pixels give 508 mm.
    m->mwidth = rect.width() * 254 / 960;
    m->mheight = rect.height() * 254 / 960;
    m->primary = primary;
    XRRSetMonitor(display_, DefaultRootWindow(display_), m);
    XRRFreeMonitors(m);
    XSync(display_, False);
}

QRect X11TestClient::placeOf(unsigned long window) const
{
    IgnoreErrors ignore(display_);
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, window, &a))
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    // The x and y in the attributes are relative to the parent, which is a frame if the window
    // manager has put one around the window. Translating the window's own origin gives its place
    // on the root.
    if (!XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child))
        return {};
    return QRect(x, y, a.width, a.height);
}

// Lists the root's direct children from the bottom of the stack to the top. Under a window manager
// that adds frames, these can be the frames rather than the programs' own windows. Only window_ is
// left out, so other windows of this client can appear.
std::vector<TopLevelWindow> X11TestClient::topLevelWindows() const
{
    std::vector<TopLevelWindow> out;
    IgnoreErrors ignore(display_);
    Window root, parent;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n))
        return out;
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    for (unsigned i = 0; i < n; ++i) {
        if (children[i] == window_)
            continue;
        XWindowAttributes a;
        if (!XGetWindowAttributes(display_, children[i], &a))
            continue;
        TopLevelWindow w;
        w.id = children[i];
        w.geometry = QRect(a.x, a.y, a.width, a.height);
        w.viewable = a.map_state == IsViewable;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 4096 bytes of title are read. A missing
        // property is still a Success but leaves data null, and then the older WM_NAME is tried.
        if (XGetWindowProperty(display_, children[i], netName, 0, 1024, False, utf8, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            w.title = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(count));
            XFree(data);
        } else {
            char* name = nullptr;
            if (XFetchName(display_, children[i], &name) && name) {
                w.title = QString::fromLatin1(name);
                XFree(name);
            }
        }
        out.push_back(w);
    }
    if (children)
        XFree(children);
    return out;
}

// Replaces the whole resource string and merges nothing. Xlib fetches it when a program opens the
// display, so programs started afterwards see the new one.
void X11TestClient::setResources(const QByteArray& resources)
{
    XChangeProperty(display_, DefaultRootWindow(display_), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.constData()), int(resources.size()));
    XSync(display_, False);
}

// Asks the program to close the window, as a title bar's close button does. With an empty event
// mask the message goes to the client that created the window; returning means it was sent, not
// that the window is gone.
void X11TestClient::requestClose(unsigned long window)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(display_, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, window, False, NoEventMask, &ev);
    XSync(display_, False);
}

// This window is not override-redirect, so a running window manager takes it over and may place it
// elsewhere than rect. rgb is used directly as the pixel value, which fits a TrueColor screen laid
// out as 0xRRGGBB. The title is set before mapping, so a manager finds it there from the start.
unsigned long X11TestClient::createColourWindow(const QRect& rect, unsigned rgb, const QString& title)
{
    if (!display_)
        return 0;
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = rgb;
    const Window window =
        XCreateWindow(display_, RootWindow(display_, screen), rect.x(), rect.y(), unsigned(rect.width()),
                      unsigned(rect.height()), 0, CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attrs);
    setWindowTitle(window, title);
    XMapRaised(display_, window);
    XSync(display_, False);
    return window;
}

void X11TestClient::setWindowTitle(unsigned long window, const QString& title)
{
    const QByteArray utf8 = title.toUtf8();
    XChangeProperty(display_, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    // topLevelWindows() prefers this property to the WM_NAME set above, so both have to change
    // together.
    XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    XSync(display_, False);
}

void X11TestClient::destroyWindow(unsigned long window)
{
    XDestroyWindow(display_, window);
    XSync(display_, False);
}

// Runs without IgnoreErrors, so when window is gone the error reaches whatever handler the process
// has installed; Xlib's default one exits. The value itself is thrown away.
void X11TestClient::readPropertyUntrapped(unsigned long window)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, window, XInternAtom(display_, "WM_STATE", False), 0, 2, False, AnyPropertyType, &type,
                       &format, &items, &after, &data);
    if (data)
        XFree(data);
    XSync(display_, False);
}

bool X11TestClient::waitUntilManaged(unsigned long window, int timeoutMs) const
{
    // A window manager puts WM_STATE on a window once it has taken charge of it.
    const Atom wmState = XInternAtom(display_, "WM_STATE", False);
    QDeadlineTimer deadline(timeoutMs);
    int tries = 0;
    while (!deadline.hasExpired()) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Lives until the end of the pass, so it covers the repeated mapping below too.
        IgnoreErrors ignore(display_);
        const int status =
            XGetWindowProperty(display_, window, wmState, 0, 2, False, wmState, &type, &format, &items, &after, &data);
        if (data)
            XFree(data);
        if (status == Success && type == wmState && items > 0)
            return true;
        // A window manager that was still starting may have missed the map
        // request: ask again now and then.
        if (++tries % 25 == 0) {
            // Mapping a window that is already mapped does nothing, so it is unmapped first to
            // make a new request. At 20 ms a try, this happens about every half second.
            XUnmapWindow(display_, window);
            XMapRaised(display_, window);
            XSync(display_, False);
        }
        ::poll(nullptr, 0, 20);
    }
    return false;
}

bool X11TestClient::waitForWindowManager(int timeoutMs) const
{
    const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // A window manager that follows EWMH sets this property on the root. The root window does
        // not vanish, so no IgnoreErrors is needed.
        const int status = XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &items, &after, &data);
        if (data)
            XFree(data);
        if (status == Success && items > 0)
            return true;
        ::poll(nullptr, 0, 20);
    }
    return false;
}

// rect is relative to window, not to the screen. An area reaching outside the window, or a window
// that is not viewable, gives a null image.
QImage X11TestClient::grab(unsigned long window, const QRect& rect) const
{
    IgnoreErrors ignore(display_);  // the window may not be viewable (yet)
    XImage* img = XGetImage(display_, window, rect.x(), rect.y(), unsigned(rect.width()), unsigned(rect.height()),
                            AllPlanes, ZPixmap);
    if (!img)
        return {};
    // RGB32 expects the top byte to be ff, whatever the server left there: 0x00336699 is stored as
    // 0xff336699.
    QImage out(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            out.setPixel(x, y, QRgb(0xff000000u | (XGetPixel(img, x, y) & 0xffffffu)));
    XDestroyImage(img);
    return out;
}

}  // namespace casoru::testing

namespace casoru::testing {

unsigned long X11TestClient::selectionOwner(const char* selection) const
{
    return XGetSelectionOwner(display_, XInternAtom(display_, selection, False));
}

unsigned long X11TestClient::takeSelection(const char* selection)
{
    // Selections need a window as owner or receiver. This one is never shown, and readSelection()
    // shares it.
    if (!selectionWindow_)
        selectionWindow_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, CopyFromParent,
                                         InputOnly, CopyFromParent, 0, nullptr);
    const Atom atom = XInternAtom(display_, selection, False);
    XSetSelectionOwner(display_, atom, selectionWindow_, CurrentTime);
    XSync(display_, False);
    // Setting the owner reports no result, so the server is asked who holds the selection now. 0
    // tells the caller that it is not this client.
    return XGetSelectionOwner(display_, atom) == selectionWindow_ ? selectionWindow_ : 0;
}

// Has the owner write its text into a property of selectionWindow_ and waits for the notice that
// it is there. No owner, a refusal and a timeout all give nullopt, while an empty string means
// that an answer came without usable text.
std::optional<QString> X11TestClient::readSelection(const char* selection, const std::function<void()>& pump,
                                                    int timeoutMs)
{
    const Atom atom = XInternAtom(display_, selection, False);
    if (XGetSelectionOwner(display_, atom) == None)
        return std::nullopt;
    if (!selectionWindow_)
        selectionWindow_ = XCreateWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, CopyFromParent,
                                         InputOnly, CopyFromParent, 0, nullptr);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    const Atom into = XInternAtom(display_, "CASORU_TEST_PASTE", False);
    XConvertSelection(display_, atom, utf8, into, selectionWindow_, CurrentTime);
    XFlush(display_);
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        XEvent ev;
        // Takes just this kind of event for this window out of the queue; key and button events
        // stay there for dispatch().
        if (!XCheckTypedWindowEvent(display_, selectionWindow_, SelectionNotify, &ev)) {
            // When the owner lives in this same process, it can answer only if pump runs its event
            // loop during the wait.
            if (pump)
                pump();
            waitReadable(display_, 10);
            continue;
        }
        // A late answer to an earlier request for another selection is passed over.
        if (ev.xselection.selection != atom)
            continue;
        if (ev.xselection.property == None)
            return std::nullopt;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Reads up to 4 MiB, as the length counts 32-bit units, and deletes the property once it
        // has been read to its end.
        const int status = XGetWindowProperty(display_, selectionWindow_, into, 0, 1 << 20, True, AnyPropertyType,
                                              &type, &format, &items, &after, &data);
        QString text;
        if (status == Success && data && format == 8)
            text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(items));
        if (data)
            XFree(data);
        if (status != Success)
            return std::nullopt;
        return text;
    }
    return std::nullopt;
}

}  // namespace casoru::testing
