#pragma once
// The Wi-Fi network this computer is joined to, from NetworkManager over the
// system bus. Devices being set up open an access point of their own, so the
// set-up screens ask which network is joined before they hand it the home
// network's password.
//
//   WifiInfo& wifi = ServiceRegistry::current().get<WifiInfo>();
//   if (!wifi.available()) ...          // this computer cannot tell
//   std::optional<QString> ssid = wifi.currentSsid();   // none: not on Wi-Fi

#include <QString>

#include <memory>
#include <optional>

namespace casoru {

class WifiInfo {
public:
    virtual ~WifiInfo();

    // Whether the computer can say which network it is on at all.
    virtual bool available() const = 0;
    // The name of the joined Wi-Fi network, as the network names itself;
    // none when no Wi-Fi connection is active (or nothing can tell).
    virtual std::optional<QString> currentSsid() const = 0;

    // NetworkManager when it answers on the system bus, else an answer of
    // "cannot tell".
    static std::unique_ptr<WifiInfo> makeDefault();
};

}  // namespace casoru
