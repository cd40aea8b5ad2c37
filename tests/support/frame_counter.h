#pragma once
// Counts the frames a window draws and how long ago it drew its last one,
// for tests that check that a page at rest draws nothing.
//
//   FrameCounter drawn(w.window());
//   w.waitFor([&] { return drawn.quietMs() >= 300; }, 3000);  // the last change drawn
//   drawn.frames = 0;
//   ...;  EXPECT_EQ(drawn.frames, 0);

#include <QElapsedTimer>
#include <QObject>
#include <QQuickWindow>

namespace casoru::testing {

class FrameCounter {
public:
    explicit FrameCounter(QQuickWindow* window)
    {
        sinceFrame_.start();
        connection_ = QObject::connect(window, &QQuickWindow::frameSwapped, window, [this] {
            ++frames;
            sinceFrame_.restart();
        });
    }
    ~FrameCounter() { QObject::disconnect(connection_); }
    FrameCounter(const FrameCounter&) = delete;
    FrameCounter& operator=(const FrameCounter&) = delete;

    // Since the last frame (or since the counter was made).
    qint64 quietMs() const { return sinceFrame_.elapsed(); }

    int frames = 0;

private:
    QElapsedTimer sinceFrame_;
    QMetaObject::Connection connection_;
};

}  // namespace casoru::testing
