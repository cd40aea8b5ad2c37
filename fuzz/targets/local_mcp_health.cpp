// The answer on the local MCP server's port, which any program on this
// computer may give: only a 200 with our server's own mark counts as ours.
#include "app/features/ai_host/data/local_mcp_health.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(local_mcp_health)
{
    casoru::fuzz::Input in(data, size);
    const int status = in.byte() % 2 == 0 ? 200 : 401;
    const QByteArray body = in.rest();
    const bool ours = casoru::isOwnMcpHealthAnswer(status, body);
    CASORU_FUZZ_CHECK(!ours || status == 200);
    CASORU_FUZZ_CHECK(!ours || body.contains("casoru_mcp"));
    return 0;
}
