// The MCP client's reader of an answer body, a JSON body or an event
// stream, over any bytes: a message object, none, or the client's own
// failure, never anything else.
#include "app/features/ai_host/domain/on_device_mcp_client.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(mcp_answers)
{
    casoru::fuzz::Input in(data, size);
    const QByteArray contentType = in.line();
    const qint64 id = in.line().toLongLong();
    const QByteArray body = in.rest();
    try {
        const auto message = casoru::OnDeviceMcpClient::extractMessage(body, contentType, id);
        CASORU_FUZZ_CHECK(!message || message->is_object());
    } catch (const casoru::McpException&) {
        CASORU_FUZZ_CHECK(!contentType.toLower().contains("text/event-stream"));
    }
    return 0;
}
