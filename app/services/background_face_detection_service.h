#pragma once
// The background webcam watcher of the face recogniser. Sign-in allows it
// and asks it to start; it runs only when detection is enabled and a camera
// configuration exists, which this build does not keep yet, so it stays idle.

#include <QObject>

namespace casoru {

class BackgroundFaceDetectionService : public QObject {
    Q_OBJECT
public:
    static BackgroundFaceDetectionService& instance();

    // Sign-out forbids it, sign-in allows it again.
    void setAllowed(bool allowed) { allowed_ = allowed; }
    bool isAllowed() const { return allowed_; }
    // Marks the watcher as wanted and starts it when allowed and configured.
    void startIfConfigured();
    bool isWanted() const { return wanted_; }
    bool isRunning() const { return running_; }

private:
    using QObject::QObject;
    bool allowed_ = false;
    bool wanted_ = false;
    bool running_ = false;
};

}  // namespace casoru
