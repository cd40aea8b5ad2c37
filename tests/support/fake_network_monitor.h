#pragma once
// A network monitor a test drives: set() reports a new list of network
// types, as the platform would after a change.
//
//   FakeNetworkMonitor net;                 // starts on Ethernet
//   net.set({NetworkType::None});           // offline
//   net.set({NetworkType::Wifi, NetworkType::Vpn});

#include "app/platform/network_monitor.h"

namespace casoru::testing {

class FakeNetworkMonitor final : public NetworkMonitor {
public:
    QList<NetworkType> current() const override { return types_; }
    void set(const QList<NetworkType>& types)
    {
        types_ = types;
        emit changed(types_);
    }

private:
    QList<NetworkType> types_{NetworkType::Ethernet};
};

}  // namespace casoru::testing
