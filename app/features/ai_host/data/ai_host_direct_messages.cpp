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

namespace {

// A candidate's payload: its "candidate" text, "sdpMid" when a text and
// "sdpMLineIndex" when a number within an m-line's range (truncated, as the
// far side may write 0.0). None without a candidate text.
std::optional<peer::IceCandidate> directCandidate(const Json& payload)
{
    const auto candidate = payload.find("candidate");
    if (candidate == payload.end() || !candidate->is_string())
        return std::nullopt;
    peer::IceCandidate out;
    out.candidate = QString::fromStdString(candidate->get<std::string>());
    const auto mid = payload.find("sdpMid");
    if (mid != payload.end() && mid->is_string())
        out.sdpMid = QString::fromStdString(mid->get<std::string>());
    const auto index = payload.find("sdpMLineIndex");
    if (index != payload.end() && index->is_number()) {
        const double n = index->get<double>();
        if (std::isfinite(n) && n >= 0 && n < 65536)
            out.sdpMLineIndex = static_cast<int>(n);
    }
    return out;
}

std::optional<QString> directSdp(const Json& payload)
{
    const auto sdp = payload.find("sdp");
    if (sdp == payload.end() || !sdp->is_string())
        return std::nullopt;
    return QString::fromStdString(sdp->get<std::string>());
}

// The payload of one signal of either direction: a description under the
// direction's own kind name ("answer" to a device, "offer" to the host) or
// a candidate under "ice". Anything else, or a payload missing its part, is
// no signal.
template <typename Signal>
std::optional<Signal> directSignal(Signal signal, const QString& kind, const QString& text,
                                   QLatin1String descriptionKind, typename Signal::Kind description)
{
    const Json payload = directParsedObject(text.toUtf8());
    if (!payload.is_object())
        return std::nullopt;
    if (kind == descriptionKind) {
        const std::optional<QString> sdp = directSdp(payload);
        if (!sdp)
            return std::nullopt;
        signal.kind = description;
        signal.sdp = *sdp;
        return signal;
    }
    if (kind == QLatin1String("ice")) {
        const std::optional<peer::IceCandidate> candidate = directCandidate(payload);
        if (!candidate)
            return std::nullopt;
        signal.kind = Signal::Kind::ice;
        signal.candidate = *candidate;
        return signal;
    }
    return std::nullopt;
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
    return directSignal(HostSignal{}, *kind, *text, QLatin1String("answer"), HostSignal::Kind::answer);
}

std::optional<ClientSignal> readClientSignal(const Json& arguments)
{
    if (!arguments.is_array() || arguments.size() < 3)
        return std::nullopt;
    const std::optional<QString> client = directArgumentText(arguments[0]);
    const std::optional<QString> kind = directArgumentText(arguments[1]);
    const std::optional<QString> text = directArgumentText(arguments[2]);
    if (!client || client->isEmpty() || !kind || !text)
        return std::nullopt;
    ClientSignal signal;
    signal.clientId = *client;
    return directSignal(std::move(signal), *kind, *text, QLatin1String("offer"), ClientSignal::Kind::offer);
}

std::optional<ClientRequest> readClientRequest(const peer::DataChannelMessage& message)
{
    if (message.binary || message.data.size() > kMaxRequestBytes)
        return std::nullopt;
    const Json value = directParsedObject(message.data);
    if (!value.is_object())
        return std::nullopt;
    ClientRequest out;
    const auto id = value.find("correlationId");
    if (id != value.end())
        out.correlationId = directArgumentText(*id).value_or(QString());
    const auto backend = value.find("backend");
    if (backend != value.end() && !backend->is_null())
        out.backend = directArgumentText(*backend).value_or(out.backend);
    const auto request = value.find("request");
    if (request != value.end())
        out.request = *request;
    return out;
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
    // The calls' reader takes the list under its key in any letter case and
    // keeps only the servers with an address; it is asked only when a list
    // is there, since none at all is a fallback and an empty one is not.
    const Json keys = ice::normalizeKeys(*config);
    auto list = keys.find("iceServers");
    if (list == keys.end())
        list = keys.find("iceservers");
    if (list == keys.end() || !list->is_array())
        return std::nullopt;
    return WebRtcConfiguration::fromMap(*config).iceServers;
}

}  // namespace casoru::ai_host_direct
