#pragma once
// This computer as a camera host of the account: the identity it hosts its
// cameras under (a device id and a device name) and the user it hosts them
// for. The first initialize() keeps the three values and marks the host
// initialised; later calls write "[LocalCameraHostService] Already
// initialized" and change nothing. Sharing this computer's own cameras is
// not offered yet, so nothing is registered with the backend.

#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

class LocalCameraHostService {
public:
    static LocalCameraHostService& instance();
    LocalCameraHostService() = default;

    bool initialized() const { return initialized_; }
    QString hostDeviceId() const { return hostDeviceId_; }
    QString hostDeviceName() const { return hostDeviceName_; }
    QString userId() const { return userId_; }
    int initializeCalls() const { return initializeCalls_; }

    QCoro::Task<> initialize(QString hostDeviceId, QString hostDeviceName, QString userId);

private:
    bool initialized_ = false;
    QString hostDeviceId_;
    QString hostDeviceName_;
    QString userId_;
    int initializeCalls_ = 0;
};

}  // namespace casoru
