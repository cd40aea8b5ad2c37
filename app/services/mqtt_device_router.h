#pragma once
// How one message from the broker becomes device callbacks. Devices publish
// under the signed-in user's tree:
//
//   casoru/u/<userId>/device/<deviceId>/<kind>[/<more>]
//
// with a JSON object (or a one-element array holding it, possibly as JSON
// text) or a bare word such as "online". The kind decides which callbacks
// hear it; the same kind keys and callback shapes as the device telemetry
// hub's, so a screen cannot tell which channel carried a fact.
//
//   MqttKindMemory memory;                  // kept by the service across messages
//   routeMqttDeviceMessage(memory, sets, payload, topic, userId);
//
// Anything that does not fit (another user's tree, a short topic, an unknown
// kind, a payload that is not what the kind needs) is dropped without a word.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <utility>

#include "app/shared/services/device_event_callbacks.h"

namespace casoru {

// What one subscriber (a screen, under its own key) hears from MQTT. The
// camera and infrared members of `callbacks` are never called from here.
struct MqttDeviceHandlers {
    AliveCallback onAlive;
    SocketCallback onSocket;
    DeviceEventCallbacks callbacks;
    // When given, the set is heard only while this object exists.
    QPointer<QObject> context;
    bool bound = false;

    bool alive() const { return !bound || context; }

    // Calls one of the set's callbacks, if it is given and the set still listens.
    template <typename F, typename... Args>
    void notify(const F& callback, Args&&... args) const
    {
        if (callback && alive())
            callback(std::forward<Args>(args)...);
    }
};

using MqttHandlerSets = std::map<QString, MqttDeviceHandlers>;

// Device id -> the kind key of the last detector, sensor or cover reading
// seen for it, so a later bare alive message can name the family.
using MqttKindMemory = QHash<QString, QString>;

void routeMqttDeviceMessage(MqttKindMemory& kindMemory, const MqttHandlerSets& handlerSets, const QString& payload,
                            const QString& topic, const QString& userId);

// The kind key of a kind segment, or "" when it belongs to no detector,
// sensor (tested first) or cover family.
QString mqttDetectorKey(const QString& kind);
QString mqttCoverKey(const QString& kind);

}  // namespace casoru
