#pragma once
// A private desktop for tests that share, list or drive windows: its own X
// server (XvfbServer), a real window manager (openbox) on it, and plain
// windows of one colour with titles, each taken on by the window manager.
// While it runs, $DISPLAY points at it, so this process and every program it
// starts from then on see this desktop. stop() (or the destructor) closes the
// test client, kills the window manager and the server, waits for both, and
// puts $DISPLAY back as it was.

#include <memory>

#include <QByteArray>
#include <QProcess>
#include <QRect>
#include <QString>

#include "tests/support/x11_test_client.h"
#include "tests/support/xvfb_server.h"

namespace casoru::testing {

class TestDesktop {
public:
    TestDesktop() = default;
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    // Starts the server and the window manager and waits until the window
    // manager runs. On failure answers false, error() says which part failed
    // (Xvfb or openbox missing, did not start...), and whatever had started
    // is stopped again.
    bool start(const XvfbServer::Options& options);
    bool start() { return start(XvfbServer::Options{}); }
    void stop();

    // Shows a window of colour `rgb` (0xRRGGBB) over `rect`, titled `title`,
    // and waits until the window manager has taken it on. Answers its id, or
    // 0 on failure (error() says why).
    unsigned long addWindow(const QString& title, const QRect& rect, unsigned rgb);

    // ":N", as $DISPLAY holds it while the desktop runs.
    const QString& display() const { return xvfb_.display(); }
    // The test's own connection to the display; only while running.
    X11TestClient& client() { return *client_; }
    const QString& error() const { return error_; }

private:
    bool fail(const QString& why);

    XvfbServer xvfb_;
    std::unique_ptr<QProcess> windowManager_;
    std::unique_ptr<X11TestClient> client_;
    QString error_;
    QByteArray savedDisplay_;
    bool hadDisplay_ = false;
    bool displayExported_ = false;
};

}  // namespace casoru::testing
