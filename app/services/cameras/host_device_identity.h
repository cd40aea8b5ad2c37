#pragma once
// This computer's identity as a camera host: the device id its webcams are
// registered under ("linux_<host>_<uuid>") and its display name
// ("linux - <host>"). Both are made once and kept in the preferences
// ("device_id", "device_name"), so the dashboard, the camera host and the
// camera screens always give the same pair; when the preferences cannot be
// used they are "unknown_device_<uuid>" and "Unknown Device", not stored.

#include <QString>

namespace casoru {

class HostDeviceIdentity {
public:
    static QString deviceId();
    static QString deviceName();
};

}  // namespace casoru
