#pragma once
// What the device settings page needs to know of a device's family, from
// the route's "deviceType" word (trimmed, any letter case): the kind word of
// its update path, its delete path and the query key naming the device
// there, its hero subtitle and picture. Any word not listed, the empty one
// included, is a smart plug.

#include <QString>

namespace casoru {

struct DeviceSettingsFamily {
    QString kindWord;    // "/<kindWord>/updateAutoUpdate"; empty for a hub
    QString deletePath;  // empty for a hub
    QString idKey;       // the delete query's device key
    QString subtitle;    // empty for a plug and a hub (computed)
    QString picture;
    bool isExtension = false;
    bool isHub = false;
    bool isTemperature = false;

    static DeviceSettingsFamily fromRouteWord(const QString& routeWord);
};

}  // namespace casoru
