#pragma once
// The user's location service. Start-up registers it once as an observer of
// the application's lifecycle; logout hands it the server's sharing flag.
// Location tracking itself needs a position source, which the desktop build
// does not have, so tracking never starts here.

#include <QObject>

#include <qcoro/qcorotask.h>

namespace casoru {

class UserLocationService : public QObject {
    Q_OBJECT
public:
    static UserLocationService& instance();

    // Registers the lifecycle observer once; a second call does nothing.
    void initialize();
    bool isInitialized() const { return initialized_; }

    // Records the server's location-sharing flag; false stops tracking.
    QCoro::Task<> syncFromServer(bool sharingEnabled);
    bool serverSharingEnabled() const { return serverSharing_; }
    bool isTracking() const { return tracking_; }

private:
    using QObject::QObject;
    void onApplicationStateChanged(Qt::ApplicationState state);

    bool initialized_ = false;
    bool serverSharing_ = false;
    bool tracking_ = false;
};

}  // namespace casoru
