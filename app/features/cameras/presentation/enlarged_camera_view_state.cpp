#include "app/features/cameras/presentation/enlarged_camera_view_state.h"

#include <algorithm>
#include <cmath>

namespace casoru {

namespace {

struct EnlargedViewPreset {
    const char* label;
    qreal width;
    qreal height;
};

constexpr EnlargedViewPreset kEnlargedViewPresets[] = {
    {"Small (640x480)", 640, 480},
    {"HD (1280x720)", 1280, 720},
    {"Full HD (1920x1080)", 1920, 1080},
};

}  // namespace

EnlargedCameraViewState::EnlargedCameraViewState(QObject* parent) : QObject(parent) {}

void EnlargedCameraViewState::setCamera(const QVariantMap& camera)
{
    if (camera == camera_)
        return;
    camera_ = camera;
    emit cameraChanged();
}

void EnlargedCameraViewState::setPageWidth(qreal w)
{
    if (qFuzzyCompare(w + 1, pageWidth_ + 1))
        return;
    pageWidth_ = w;
    emit sizeChanged();
}

void EnlargedCameraViewState::setPageHeight(qreal h)
{
    if (qFuzzyCompare(h + 1, pageHeight_ + 1))
        return;
    pageHeight_ = h;
    emit sizeChanged();
}

qreal EnlargedCameraViewState::hold(qreal value, qreal minimum, qreal maximum)
{
    // A page too small for the minimum box keeps the minimum: the page scrolls.
    return std::max(minimum, std::min(value, maximum));
}

qreal EnlargedCameraViewState::boxWidth() const
{
    return hold(requestedWidth_, kMinWidth, maxWidth());
}

qreal EnlargedCameraViewState::boxHeight() const
{
    return hold(requestedHeight_, kMinHeight, maxHeight());
}

QString EnlargedCameraViewState::sizeText() const
{
    return QStringLiteral("Current size: %1x%2")
        .arg(qint64(std::llround(requestedWidth_)))
        .arg(qint64(std::llround(requestedHeight_)));
}

QStringList EnlargedCameraViewState::presetLabels()
{
    QStringList out;
    for (const EnlargedViewPreset& p : kEnlargedViewPresets)
        out << QString::fromLatin1(p.label);
    return out;
}

void EnlargedCameraViewState::applyPreset(int index)
{
    if (index < 0 || index >= int(std::size(kEnlargedViewPresets)))
        return;
    requestedWidth_ = kEnlargedViewPresets[index].width;
    requestedHeight_ = kEnlargedViewPresets[index].height;
    emit sizeChanged();
}

void EnlargedCameraViewState::dragBy(qreal dx, qreal dy)
{
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return;
    requestedWidth_ = hold(requestedWidth_ + dx, kMinWidth, maxWidth());
    requestedHeight_ = hold(requestedHeight_ + dy, kMinHeight, maxHeight());
    emit sizeChanged();
}

QString EnlargedCameraViewState::cameraKey() const
{
    const QString device = camera_.value(QStringLiteral("deviceId")).toString();
    return device.isEmpty() ? camera_.value(QStringLiteral("cameraId")).toString() : device;
}

bool EnlargedCameraViewState::isLocal() const
{
    return camera_.value(QStringLiteral("cameraType")).toString() == QLatin1String("local");
}

QString EnlargedCameraViewState::infoText(const QString& label, const QVariant& value)
{
    const QString text = value.isValid() && !value.isNull() ? value.toString() : QString();
    return label + QStringLiteral(": ") + (text.isEmpty() ? QStringLiteral("—") : text);
}

QVariantMap EnlargedCameraViewState::badge(const QString& label, const QVariant& value)
{
    QString text;
    bool positive = false;
    if (value.typeId() == QMetaType::Bool) {
        positive = value.toBool();
        text = positive ? QStringLiteral("Yes") : QStringLiteral("No");
    } else {
        text = value.isValid() && !value.isNull() ? value.toString() : QString();
        if (text.isEmpty())
            text = QStringLiteral("—");
    }
    return {{QStringLiteral("label"), label},
            {QStringLiteral("text"), label + QStringLiteral(": ") + text},
            {QStringLiteral("positive"), positive}};
}

QStringList EnlargedCameraViewState::firstLine() const
{
    QString stream = camera_.value(QStringLiteral("streamType")).toString();
    if (stream.isEmpty())
        stream = QStringLiteral("RTSP");
    return {infoText(QStringLiteral("IP"), camera_.value(QStringLiteral("ip"))),
            infoText(QStringLiteral("Stream"), stream)};
}

QStringList EnlargedCameraViewState::secondLine() const
{
    return {infoText(QStringLiteral("Wi-Fi"), camera_.value(QStringLiteral("wifiSSID"))),
            infoText(QStringLiteral("Local IP"), camera_.value(QStringLiteral("localIP")))};
}

QVariantList EnlargedCameraViewState::badges() const
{
    return {badge(QStringLiteral("Active"), camera_.value(QStringLiteral("isActive"), false).toBool()),
            badge(QStringLiteral("Alive"), camera_.value(QStringLiteral("isAlive"), false).toBool()),
            badge(QStringLiteral("Type"), camera_.value(QStringLiteral("cameraType")))};
}

}  // namespace casoru
