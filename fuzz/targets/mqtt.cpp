// A broker message (a topic line, then the payload) routed to a subscriber
// that hears every kind. A topic under another user's tree reaches nobody.
#include "app/services/mqtt_device_router.h"
#include "fuzz/fuzz_target.h"

using Json = nlohmann::ordered_json;

CASORU_FUZZ_TARGET(mqtt)
{
    casoru::fuzz::Input in(data, size);
    QString topic = in.lineText();
    // Most inputs land in the signed-in user's tree, where the readers are.
    const bool own = !topic.startsWith(QLatin1String("casoru/"));
    if (own)
        topic.prepend(QStringLiteral("casoru/u/me/device/"));
    const QString payload = in.restText();

    int heard = 0;
    const auto device = [&heard](const QString& id) {
        CASORU_FUZZ_CHECK(!id.isEmpty());
        ++heard;
    };
    casoru::MqttDeviceHandlers set;
    set.onAlive = [&](const QString& id, bool) { device(id); };
    set.onSocket = [&](const QString& id, const QString& socket, bool) {
        device(id);
        CASORU_FUZZ_CHECK(!socket.isEmpty());
    };
    auto& c = set.callbacks;
    c.onCoverAlive = [&](const QString&, const QString& id, bool) { device(id); };
    c.onCoverReading = [&](const QString&, const QString& id, const Json&) { device(id); };
    c.onDetectorAlive = [&](const QString&, const QString& id, bool) { device(id); };
    c.onDetectorReading = [&](const QString&, const QString& id, const Json&) { device(id); };
    c.onTemperature = [&](const QString& id, std::optional<double>, std::optional<double>) { device(id); };
    c.onTemperatureAlive = [&](const QString& id, bool) { device(id); };
    c.onVoiceHub = [&](const QString& id, const Json&) { device(id); };
    c.onVoiceHubAlive = [&](const QString& id, bool) { device(id); };
    c.onIrAck = [&](const QString& id, bool) { device(id); };
    c.onIrLearned = [&](const QString& id, const QString&, const QString&, int, std::optional<qint64>) { device(id); };
    const casoru::MqttHandlerSets sets{{QStringLiteral("fuzz"), set}};

    casoru::MqttKindMemory memory;
    casoru::routeMqttDeviceMessage(memory, sets, payload, topic, QStringLiteral("me"));
    // The same message again, now with what the first one taught the memory.
    casoru::routeMqttDeviceMessage(memory, sets, payload, topic, QStringLiteral("me"));
    if (!own && !topic.startsWith(QLatin1String("casoru/u/me/")))
        CASORU_FUZZ_CHECK(heard == 0);
    (void)casoru::mqttDetectorKey(topic);
    (void)casoru::mqttCoverKey(topic);
    return 0;
}
