#pragma once
// Whether an answer of "/health" on the local MCP server's port comes from
// our own server: status 200 and {"ok": true, "service": "casoru_mcp"}.
// Whatever else answers there is another program's.

#include <QByteArray>

namespace casoru {

bool isOwnMcpHealthAnswer(int status, const QByteArray& body);

}  // namespace casoru
