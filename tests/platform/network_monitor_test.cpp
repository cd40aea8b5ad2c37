// Network kinds: NetworkManager's connection types, what counts as online,
// and the platform's monitor always answering a non-empty list.

#include "app/platform/network_monitor.h"

#include <gtest/gtest.h>

using namespace casoru;

TEST(NetworkMonitor, NetworkManagerTypesMapToKinds)
{
    // A type with no kind of its own, such as "bridge", and an empty type both give Other, not
    // None. None would count as offline.
    const std::pair<const char*, NetworkType> cases[] = {
        {"802-11-wireless", NetworkType::Wifi},
        {"802-3-ethernet", NetworkType::Ethernet},
        {"vpn", NetworkType::Vpn},
        {"wireguard", NetworkType::Vpn},
        {"tun", NetworkType::Vpn},
        {"gsm", NetworkType::Mobile},
        {"cdma", NetworkType::Mobile},
        {"bluetooth", NetworkType::Bluetooth},
        {"bridge", NetworkType::Other},
        {"", NetworkType::Other},
    };
    for (const auto& [type, kind] : cases)
        EXPECT_EQ(NetworkMonitor::fromNetworkManagerType(QString::fromLatin1(type)), kind) << type;
}

TEST(NetworkMonitor, AnyKindButNoneIsOnline)
{
    EXPECT_FALSE(NetworkMonitor::isOnline({NetworkType::None}));
    // An empty list is offline just as a lone None is, so a caller need not treat it apart. In the
    // last case the Other beside None is enough to be online.
    EXPECT_FALSE(NetworkMonitor::isOnline({}));
    EXPECT_TRUE(NetworkMonitor::isOnline({NetworkType::Vpn}));
    EXPECT_TRUE(NetworkMonitor::isOnline({NetworkType::None, NetworkType::Other}));
}

TEST(NetworkMonitor, ThePlatformMonitorAlwaysNamesSomething)
{
    std::unique_ptr<NetworkMonitor> monitor = NetworkMonitor::makeDefault();
    ASSERT_TRUE(monitor);
    // The kinds depend on the machine that runs the test, so only the shape of the answer is
    // checked: at least one kind, and None only by itself.
    const QList<NetworkType> now = monitor->current();
    ASSERT_FALSE(now.isEmpty());
    // None never stands beside another kind.
    if (now.contains(NetworkType::None)) {
        EXPECT_EQ(now.size(), 1);
    }
}
