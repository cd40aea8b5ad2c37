#pragma once
// A plain Xlib client for tests under a private X server: it opens its own
// connection, so what it sees is what any other program on that display
// would see. It can show a focused window that records the key and button
// events it receives, read the pointer position, list top-level windows and
// read back what a window shows.

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

typedef struct _XDisplay Display;

namespace casoru::testing {

struct RecordedEvent {
    enum class Type { KeyDown, KeyUp, ButtonDown, ButtonUp };
    Type type;
    unsigned detail = 0;  // keycode or button number
    QString text;         // KeyDown: the text the key yields, looked up when the event arrived
};

struct TopLevelWindow {
    unsigned long id = 0;
    QString title;
    QRect geometry;  // relative to the root window
    bool viewable = false;
};

class X11TestClient {
public:
    // Connects to `display` (":N"); check ok() before use.
    explicit X11TestClient(const QString& display);
    ~X11TestClient();
    X11TestClient(const X11TestClient&) = delete;
    X11TestClient& operator=(const X11TestClient&) = delete;

    bool ok() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    const QString& error() const { return error_; }

    // Maps a window over the given part of the screen, waits until it is
    // viewable and gives it the keyboard focus. Answers false on failure.
    bool showFocusedWindow(const QRect& rect);
    unsigned long window() const { return window_; }

    // Reads the events of the window until `done` holds for what was
    // recorded so far, or `timeoutMs` passes. Answers whether `done` held.
    bool waitForEvents(const std::function<bool(const std::vector<RecordedEvent>&)>& done, int timeoutMs = 3000);
    // Reads whatever arrives within `ms` (to check that nothing else came).
    void drainFor(int ms);
    const std::vector<RecordedEvent>& events() const { return events_; }
    QString typedText() const;
    void clearEvents() { events_.clear(); }

    QPoint pointer() const;
    // The keycodes the server holds down now, and its pointer buttons
    // down (the Button1Mask... bits of the pointer's state; 0: none).
    std::vector<unsigned> keysDown() const;
    unsigned buttonsDown() const;
    // The keycode the server's current mapping gives for a keysym (0: none).
    unsigned keycodeFor(unsigned long keysym) const;
    // The keysyms a keycode carries in the server's current mapping.
    std::vector<unsigned long> keysymsOf(unsigned keycode) const;

    // The whole keyboard mapping, keycode by keycode.
    std::vector<std::vector<unsigned long>> keyboardMapping() const;
    // Gives a keycode these keysyms (as loading a layout would).
    void setKeysyms(unsigned keycode, const std::vector<unsigned long>& keysyms);
    // Declares a monitor (RandR) over a part of the screen.
    void addMonitor(const char* name, const QRect& rect, bool primary);

    std::vector<TopLevelWindow> topLevelWindows() const;
    // Where a window's own area lies on the root window (inside any frame a
    // window manager put around it); empty when it is gone.
    QRect placeOf(unsigned long window) const;
    // Publishes X resources (as xrdb does), e.g. "Xft.dpi:\t192\n".
    void setResources(const QByteArray& resources);
    // Asks a window to close, as a window manager's close button does.
    void requestClose(unsigned long window);
    // A plain top-level window of one colour that a window manager takes on
    // (not override-redirect), titled `title` (WM_NAME and _NET_WM_NAME);
    // 0 on failure.
    unsigned long createColourWindow(const QRect& rect, unsigned rgb, const QString& title);
    void setWindowTitle(unsigned long window, const QString& title);
    void destroyWindow(unsigned long window);
    // Reads a property of a window with no error trap, as a lister that
    // races a closing window does: an error goes to the process's handler.
    void readPropertyUntrapped(unsigned long window);
    // Waits until a window manager has taken the window on (WM_STATE set).
    bool waitUntilManaged(unsigned long window, int timeoutMs = 5000) const;
    // Waits until an EWMH window manager runs on the display.
    bool waitForWindowManager(int timeoutMs = 5000) const;
    // What the window shows, read back from the server.
    QImage grab(unsigned long window, const QRect& rect) const;

    // The window owning a selection ("CLIPBOARD", "PRIMARY"); 0: none.
    unsigned long selectionOwner(const char* selection) const;
    // Makes this client the owner of a selection, as another program does
    // when the user copies there; answers the owning window (0 on failure).
    // Requests for its content are not answered.
    unsigned long takeSelection(const char* selection);
    // The selection's text as another program would paste it (UTF8_STRING),
    // asked of its owner. `pump` runs while the answer is awaited, so that an
    // owner in this same process can answer. None when nobody owns the
    // selection, the owner refuses, or no answer comes within timeoutMs.
    std::optional<QString> readSelection(const char* selection, const std::function<void()>& pump,
                                         int timeoutMs = 3000);

private:
    void dispatch();

    Display* display_ = nullptr;
    QString error_;
    unsigned long window_ = 0;
    unsigned long selectionWindow_ = 0;
    void* im_ = nullptr;
    void* ic_ = nullptr;
    std::vector<RecordedEvent> events_;
};

}  // namespace casoru::testing
