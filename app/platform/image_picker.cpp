#include "app/platform/image_picker.h"
#include "app/core/service_registry.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QUrl>

#include <qcoro/qcorosignal.h>

#include <stdexcept>

namespace casoru {
ImagePicker& ImagePicker::instance()
{
    return ServiceRegistry::current().get<ImagePicker>();
}

void ImagePicker::setInstance(std::unique_ptr<ImagePicker> picker)
{
    ServiceRegistry::current().replace<ImagePicker>(std::move(picker));
}

PickedImage ImagePicker::prepare(const QString& path, int maxWidth, int maxHeight, int jpegQuality)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("not a readable picture");
    if (image.width() > maxWidth || image.height() > maxHeight)
        image = image.scaled(maxWidth, maxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888)))
        throw std::runtime_error("the picture could not be encoded");
    PickedImage out;
    out.path = path;
    out.name = QFileInfo(path).fileName();
    out.bytes = bytes;
    return out;
}

QCoro::Task<std::optional<PickedImage>> PortalImagePicker::pickFromLibrary(int maxWidth, int maxHeight, int jpegQuality)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw std::runtime_error("no session bus for the file chooser");

    const QString token = QStringLiteral("casoru%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);

    detail::PortalResponse response;
    // Subscribe before asking, so a quick answer is not missed.
    bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), requestPath,
                QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), &response,
                SLOT(onResponse(uint, QVariantMap)));

    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("modal"), true);
    options.insert(QStringLiteral("multiple"), false);

    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.FileChooser"), QStringLiteral("OpenFile"));
    call << QString() << QStringLiteral("Choose a picture") << options;
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, 10000));
    co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    if (watcher.isError())
        throw std::runtime_error("the file chooser is not available");

    const auto [code, results] = co_await qCoro(&response, &detail::PortalResponse::answered);
    if (code != 0)
        co_return std::nullopt;  // cancelled
    const QStringList uris = results.value(QStringLiteral("uris")).toStringList();
    if (uris.isEmpty())
        co_return std::nullopt;
    const QUrl url(uris.first());
    if (!url.isLocalFile())
        throw std::runtime_error("the chosen picture is not a local file");
    co_return prepare(url.toLocalFile(), maxWidth, maxHeight, jpegQuality);
}

}  // namespace casoru
