/*
 * Converts picture data between the forms the picture screens pass around: inline base64 text to
 * bytes, bytes to a data address, region points to maps. The other functions test a label's type
 * or a loosely typed value. Each one works from its argument alone and keeps no state.
 */
#include "app/features/ai_detector/presentation/picture_view.h"

#include <QBuffer>
#include <QImageReader>
#include <QVariantMap>

#include <cmath>

namespace casoru {

QByteArray PictureView::inlineBytes(const QString& imageBase64)
{
    QString text = imageBase64;
    // Base64 has no comma of its own, so "data:image/png;base64,AAAA" leaves "AAAA" and bare text
    // passes whole.
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    if (comma >= 0)
        text = text.mid(comma + 1);
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? *decoded : QByteArray();
}

QString PictureView::dataUrl(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QByteArray format = QImageReader::imageFormat(&buffer);
    // Bytes of a format Qt does not recognise still get an address, labelled as png.
    if (format.isEmpty())
        format = "png";
    return QStringLiteral("data:image/%1;base64,").arg(QString::fromLatin1(format)) +
        QString::fromLatin1(bytes.toBase64());
}

QVariantList PictureView::pointsVariant(const QList<Point>& points)
{
    QVariantList out;
    for (const Point& p : points)
        out.append(QVariantMap{{QStringLiteral("x"), p.x}, {QStringLiteral("y"), p.y}});
    return out;
}

bool PictureView::isFace(const QString& type)
{
    return type.compare(QLatin1String("face"), Qt::CaseInsensitive) == 0;
}

QString PictureView::shapeFor(const QString& type)
{
    return isFace(type) ? QStringLiteral("box") : QStringLiteral("region");
}

bool PictureView::isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return std::isfinite(v.toDouble());
    default: return false;
    }
}

}  // namespace casoru
