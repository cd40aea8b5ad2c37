#pragma once
// The Wi-Fi network this computer is "joined to", as a test says.
//
//   FakeWifiInfo wifi;                       // on Wi-Fi "HomeNet"
//   ServiceRegistry::current().borrow<WifiInfo>(&wifi);
//   wifi.ssid = QStringLiteral("casoru-1a2b");
//   wifi.ssid.reset();                       // wired only
//   wifi.known = false;                      // nothing can tell

#include <optional>

#include "app/platform/wifi_info.h"

namespace casoru::testing {

class FakeWifiInfo final : public WifiInfo {
public:
    bool available() const override { return known; }
    std::optional<QString> currentSsid() const override { return known ? ssid : std::nullopt; }

    bool known = true;
    std::optional<QString> ssid = QStringLiteral("HomeNet");
};

}  // namespace casoru::testing
