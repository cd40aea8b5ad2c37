#include "app/platform/secret_clipboard.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>

#include "app/core/clock.h"

namespace casoru {

namespace {

QByteArray secretClipboardDigest(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

}  // namespace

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
    clipboard->setMimeData(data, QClipboard::Clipboard);
    const QByteArray digest = secretClipboardDigest(text);
    Clock::singleShot(kClearAfterMs, this, [this, digest] { clearIfStill(digest); });
    return true;
}

void SecretClipboard::clearIfStill(const QByteArray& digest)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard && secretClipboardDigest(clipboard->text(QClipboard::Clipboard)) == digest)
        clipboard->clear(QClipboard::Clipboard);
}

}  // namespace casoru
