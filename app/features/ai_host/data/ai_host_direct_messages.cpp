#include "app/features/ai_host/data/ai_host_direct_messages.h"

#include <cmath>

#include "app/core/json_depth.h"

namespace casoru::ai_host_direct {

namespace {

using Json = nlohmann::ordered_json;

// The argument as text: a text as it is, anything else as its JSON.
std::optional<QString> directArgumentText(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return std::nullopt;
    return QString::fromStdString(value.dump());
}

Json directParsedObject(const QByteArray& text)
{
    Json value = parseJsonBounded(text);
    if (!value.is_object())
        return Json();
    return value;
}

}  // namespace

std::optional<HostSignal> readHostSignal(const Json& arguments)
{
    if (!arguments.is_array() || arguments.size() < 2)
        return std::nullopt;
    const std::optional<QString> kind = directArgumentText(arguments[0]);
    const std::optional<QString> text = directArgumentText(arguments[1]);
    if (!kind || !text)
        return std::nullopt;
    const Json payload = directParsedObject(text->toUtf8());
    if (!payload.is_object())
        return std::nullopt;
    if (*kind == QLatin1String("answer")) {
        const auto sdp = payload.find("sdp");
        if (sdp == payload.end() || !sdp->is_string())
            return std::nullopt;
        HostSignal signal;
        signal.kind = HostSignal::Kind::answer;
        signal.sdp = QString::fromStdString(sdp->get<std::string>());
        return signal;
    }
    if (*kind == QLatin1String("ice")) {
        const auto candidate = payload.find("candidate");
        if (candidate == payload.end() || !candidate->is_string())
            return std::nullopt;
        HostSignal signal;
        signal.kind = HostSignal::Kind::ice;
        signal.candidate.candidate = QString::fromStdString(candidate->get<std::string>());
        const auto mid = payload.find("sdpMid");
        if (mid != payload.end() && mid->is_string())
            signal.candidate.sdpMid = QString::fromStdString(mid->get<std::string>());
        const auto index = payload.find("sdpMLineIndex");
        if (index != payload.end() && index->is_number()) {
            const double n = index->get<double>();
            // Truncated, as the far side may write 0.0; nothing outside an
            // int's range is an m-line.
            if (std::isfinite(n) && n >= 0 && n < 65536)
                signal.candidate.sdpMLineIndex = static_cast<int>(n);
        }
        return signal;
    }
    return std::nullopt;
}

std::optional<Reply> readReply(const peer::DataChannelMessage& message)
{
    if (message.binary)
        return std::nullopt;
    const Json value = directParsedObject(message.data);
    if (!value.is_object())
        return std::nullopt;
    Reply reply;
    const auto id = value.find("correlationId");
    if (id != value.end())
        reply.correlationId = directArgumentText(*id).value_or(QString());
    const auto ok = value.find("ok");
    if (ok != value.end() && ok->is_boolean() && ok->get<bool>()) {
        const auto result = value.find("result");
        if (result != value.end())
            reply.result = directArgumentText(*result);
    }
    return reply;
}

std::optional<std::vector<WebRtcIceServerConfig>> readIceAnswer(const QByteArray& body)
{
    const Json value = parseJsonBounded(body);
    if (!value.is_object())
        return std::nullopt;
    const Json* config = &value;
    for (const char* key : {"data", "value"}) {
        const auto inner = value.find(key);
        if (inner != value.end()) {
            config = &*inner;
            break;
        }
    }
    if (!config->is_object())
        return std::nullopt;
    auto list = config->find("iceServers");
    if (list == config->end())
        list = config->find("iceservers");
    if (list == config->end() || !list->is_array())
        return std::nullopt;
    std::vector<WebRtcIceServerConfig> servers;
    for (const Json& entry : *list) {
        if (!entry.is_object())
            continue;
        WebRtcIceServerConfig server = WebRtcIceServerConfig::fromMap(entry);
        // A server without an address is no server the stack could use.
        if (!server.urls.isEmpty())
            servers.push_back(std::move(server));
    }
    return servers;
}

}  // namespace casoru::ai_host_direct
