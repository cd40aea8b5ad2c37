/*
 * Decides whether a tool call needs the person's word and, if so, waits for the answer in a
 * dialog; the two text methods word the question and the refusal.
 */
#include "app/features/ai_host/domain/tool_confirmer.h"

#include <QStringList>

#include "app/shared/widgets/host_dialogs.h"

namespace casoru {

// Names are matched by substring in lower case, so "GetProductList" asks as well, even when it is
// not marked destructive.
bool ToolConfirmer::needsConsent(const McpToolDef& tool)
{
    static const QStringList groups{"share", "wallet", "product", "entitle"};
    const QString name = tool.name.toLower();
    for (const QString& g : groups) {
        if (name.contains(g))
            return true;
    }
    return tool.destructive;
}

QString ToolConfirmer::declinedText(const QString& name)
{
    return QStringLiteral("Tool \"%1\" was declined: the user did not allow it on this computer.").arg(name);
}

QString ToolConfirmer::questionTitle(const QString& name)
{
    return QStringLiteral("Allow the assistant to run \"%1\"?").arg(name);
}

QCoro::Task<bool> ToolConfirmer::allow(McpToolDef tool)
{
    if (!needsConsent(tool))
        co_return true;
    HostDialogs* dialogs = HostDialogs::instance();
    if (!dialogs)
        co_return false;
    QString body = QStringLiteral(
        "The AI answering on this computer wants to run this tool for you. It can share your devices or account, "
        "spend money or change your plan. Allow it only if you asked for this.");
    // At most 300 characters of the description follow the fixed warning, which stays first.
    if (!tool.description.trimmed().isEmpty())
        body += QStringLiteral("\n\n") + tool.description.trimmed().left(300);
    const bool yes = co_await dialogs->confirm(questionTitle(tool.name), body);
    co_return yes;
}

}  // namespace casoru
