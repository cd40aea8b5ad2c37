/*
 * Puts text on the system clipboard and confirms it with a short notice.
 */
#include "app/features/edge_ai/presentation/copy_button_state.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/observability/message_service.h"

namespace casoru {

CopyButtonState::CopyButtonState(QObject* parent) : QObject(parent) {}

bool CopyButtonState::copy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Without a clipboard the notice on show stays.
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    // Dismissed first, so that the confirmation itself is not hit.
    MessageService::instance()->dismiss();
    MessageService::showFor(QStringLiteral("Copied to clipboard"), kCopiedNoticeMs);
    return true;
}

}  // namespace casoru
