#include "app/platform/secret_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include "app/core/clock.h"

namespace casoru {

SecretClipboard::SecretClipboard(QObject* parent) : QObject(parent) {}

bool SecretClipboard::copy(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || text.isEmpty())
        return false;
    auto* data = new QMimeData;
    data->setText(text);
    // Clipboard managers that keep a history skip data marked so.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    // The clipboard owns the data and deletes it as soon as it holds
    // anything else (a later copy, or another program taking the clipboard
    // over), so a data still alive is still what the clipboard offers.
    QPointer<QMimeData> offered = data;
    clipboard->setMimeData(data, QClipboard::Clipboard);
    Clock::singleShot(kClearAfterMs, this, [offered] {
        QClipboard* board = QGuiApplication::clipboard();
        if (offered && board && board->mimeData(QClipboard::Clipboard) == offered.data())
            board->clear(QClipboard::Clipboard);
    });
    return true;
}

}  // namespace casoru
