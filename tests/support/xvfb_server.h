#pragma once
// A private X server for tests that need a real display: Xvfb on a display
// number it picks itself, reachable only through its local socket, killed
// when the object goes away (or when the test process dies).

#include <memory>

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace casoru::testing {

class XvfbServer {
public:
    struct Options {
        int width = 1920;
        int height = 1080;
        int depth = 24;
        int dpi = 96;
    };

    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // Starts the server and waits until it accepts connections. On failure
    // answers false and error() says why (Xvfb missing, did not start...).
    bool start(const Options& options);
    bool start() { return start(Options{}); }
    void stop();

    // ":N", for $DISPLAY.
    const QString& display() const { return display_; }
    const QString& error() const { return error_; }
    const Options& options() const { return options_; }

private:
    std::unique_ptr<QProcess> process_;
    QString display_;
    QString error_;
    Options options_;
};

// Base for tests that need the private server: it is started before each
// test (a missing or broken Xvfb fails the test, it is never skipped) and
// $DISPLAY points at it for the duration of the test.
class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    virtual XvfbServer::Options serverOptions() const { return {}; }

    XvfbServer xvfb_;

private:
    QByteArray savedDisplay_;
    bool hadDisplay_ = false;
};

}  // namespace casoru::testing
