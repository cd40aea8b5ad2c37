/*
 * Collects path and query as separately encoded bytes and joins them to the base in build(), which
 * gives an empty QUrl once a segment has been refused or when the base is empty.
 */
#include "app/shared/utils/url_builder.h"

namespace casoru {

QByteArray encodePathSegment(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

QByteArray encodeQueryComponent(const QString& value)
{
    // The blank is left alone by the encoder so that it can become "+";
    // a "+" of the value itself is encoded.
    QByteArray encoded = QUrl::toPercentEncoding(value, QByteArrayLiteral(" "));
    encoded.replace(' ', '+');
    return encoded;
}

UrlBuilder::UrlBuilder(const QString& base)
{
    QByteArray b = QUrl(base).toEncoded(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // Path parts bring their own leading slash, so one left here would be doubled.
    while (b.endsWith('/'))
        b.chop(1);
    base_ = b;
}

UrlBuilder& UrlBuilder::path(const QString& fixedPath)
{
    for (const QString& part : fixedPath.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        path_ += '/' + QUrl::toPercentEncoding(part);
    return *this;
}

UrlBuilder& UrlBuilder::segment(const QString& value)
{
    // Percent-encoding leaves dots as they are, so these values must be caught by comparison.
    // Later calls do not set valid_ back.
    if (value.isEmpty() || value == QLatin1String(".") || value == QLatin1String(".."))
        valid_ = false;
    path_ += '/' + encodePathSegment(value);
    return *this;
}

UrlBuilder& UrlBuilder::query(const QString& key, const QString& value)
{
    if (!query_.isEmpty())
        query_ += '&';
    // Separators are added after encoding, so an "&" inside a value arrives as "%26" and cannot
    // start another parameter.
    query_ += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    return *this;
}

UrlBuilder& UrlBuilder::query(const UrlQuery& params)
{
    for (const auto& [key, value] : params)
        query(key, value);
    return *this;
}

QUrl UrlBuilder::build() const
{
    if (!valid_ || base_.isEmpty())
        return QUrl();
    QByteArray full = base_ + path_;
    if (!query_.isEmpty())
        full += '?' + query_;
    // The bytes are already encoded; fromEncoded keeps a "%2F" from being encoded again.
    return QUrl::fromEncoded(full, QUrl::StrictMode);
}

}  // namespace casoru
