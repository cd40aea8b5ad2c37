#pragma once
// Asks the person at this computer before a model answering here runs a
// tool that shares the user's devices or account, spends money or changes
// their plan (a tool whose name holds "share", "wallet", "product" or
// "entitle"), or one its server marks destructive. A model picks tools from
// text anyone can put in front of it (a message, a device name), so such a
// call is never run on the model's word alone. No screen to ask on, a
// dismissed question or "Deny" all mean no.
//
//   const bool allowed = co_await ToolConfirmer::allow(tool);
//   if (!allowed) content = ToolConfirmer::declinedText(tool.name);

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/features/ai_host/domain/mcp_types.h"

namespace casoru {

class ToolConfirmer {
public:
    static bool needsConsent(const McpToolDef& tool);
    // True at once for a tool that needs no consent.
    static QCoro::Task<bool> allow(McpToolDef tool);
    // The tool message the model gets for a call the person declined.
    static QString declinedText(const QString& name);
    static QString questionTitle(const QString& name);
};

}  // namespace casoru
