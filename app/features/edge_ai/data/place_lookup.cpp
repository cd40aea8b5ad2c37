#include "app/features/edge_ai/data/place_lookup.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <qcoro/qcoronetworkreply.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "app/core/clock.h"
#include "app/core/json_depth.h"
#include "app/platform/network_access.h"
#include "app/platform/tls_trust.h"
#include "app/shared/utils/number_text.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// The postcode box is about 200 m across; a geocoder box wider than
// kGeoWideBoxDegrees with no outline to show is narrowed to the same.
constexpr double kGeoBoxHalfLat = 0.0009;
constexpr double kGeoBoxHalfLon = 0.00135;
constexpr double kGeoWideBoxDegrees = 0.02;

// [0-9] rather than \d: a postcode is ASCII, and \d would take any script's digits.
const QRegularExpression& geoFullPostcodePattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*([A-Z]{1,2}[0-9][A-Z0-9]?)\s*([0-9][A-Z]{2})\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& geoPartialPostcodePattern()
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*([A-Z]{1,2}[0-9][A-Z0-9]?)(?:\s+([0-9]))?\s*$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

std::optional<double> geoDecimalFromText(std::string text)
{
    const auto notSpace = [](char c) { return c != ' ' && c != '\t' && c != '\n' && c != '\r'; };
    const auto b = std::find_if(text.begin(), text.end(), notSpace);
    const auto e = std::find_if(text.rbegin(), text.rend(), notSpace).base();
    if (b >= e)
        return std::nullopt;
    std::string trimmed(b, e);
    // from_chars takes no "+", which a decimal reader of text does.
    if (trimmed.front() == '+' && trimmed.size() > 1 && trimmed[1] != '-')
        trimmed.erase(trimmed.begin());
    double value = 0.0;
    const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (ec != std::errc() || end != trimmed.data() + trimmed.size())
        return std::nullopt;
    return value;
}

// The geocoder writes its numbers as strings, the postcode lookup as
// numbers; either reads, anything else is not a number.
std::optional<double> geoDecimalOf(const Json& value)
{
    if (value.is_number())
        return value.get<double>();
    if (value.is_string())
        return geoDecimalFromText(value.get<std::string>());
    return std::nullopt;
}

std::array<double, 4> geoBoxAround(double lat, double lon)
{
    return {lat - kGeoBoxHalfLat, lat + kGeoBoxHalfLat, lon - kGeoBoxHalfLon, lon + kGeoBoxHalfLon};
}

QString geoTrimmedString(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

// Outer rings the geojson offers as outlines.
QList<const Json*> geoCandidateRings(const Json& geojson)
{
    QList<const Json*> rings;
    if (!geojson.is_object())
        return rings;
    const auto type = geojson.find("type");
    const auto coordinates = geojson.find("coordinates");
    if (type == geojson.end() || !type->is_string() || coordinates == geojson.end() || !coordinates->is_array())
        return rings;
    const std::string kind = type->get<std::string>();
    if (kind == "Polygon") {
        if (!coordinates->empty() && coordinates->front().is_array())
            rings.append(&coordinates->front());
    } else if (kind == "MultiPolygon") {
        for (const Json& polygon : *coordinates) {
            if (polygon.is_array() && !polygon.empty() && polygon.front().is_array())
                rings.append(&polygon.front());
        }
    }
    return rings;
}

QList<GeoPoint> geoRingPoints(const Json& ring)
{
    QList<GeoPoint> points;
    points.reserve(static_cast<qsizetype>(ring.size()));
    for (const Json& position : ring) {
        if (!position.is_array() || position.size() < 2)
            continue;
        const std::optional<double> lon = geoDecimalOf(position[0]);
        const std::optional<double> lat = geoDecimalOf(position[1]);
        if (lon && lat)
            points.append({*lat, *lon});
    }
    return points;
}

// The answer's body when it came with status 200 in time; none otherwise.
// `alive` turns false as the look-up goes: its manager then aborts what is
// out, and nothing new may start on it while it is being destroyed.
QCoro::Task<std::optional<QByteArray>> geoFetch(QPointer<NetworkAccessManager> network,
                                                std::shared_ptr<const bool> alive, QNetworkRequest request,
                                                int timeoutMs)
{
    if (!network || !*alive)
        co_return std::nullopt;
    request.setSslConfiguration(TlsTrust::configuration());
    QNetworkReply* reply = network->get(request);
    Clock* clock = &Clock::instance();
    QPointer<QNetworkReply> watched(reply);
    const Clock::TimerId deadline = clock->schedule(timeoutMs, [watched] {
        if (watched)
            watched->abort();
    });

    co_await reply;

    if (Clock::isAlive(clock))
        clock->cancel(deadline);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = reply->error() == QNetworkReply::NoError && status == 200;
    QByteArray body = ok ? reply->readAll() : QByteArray();
    reply->deleteLater();
    if (!ok)
        co_return std::nullopt;
    co_return body;
}

QString geoNumberText(double value)
{
    return ecmaNumberText(value);
}

}  // namespace

PlaceLookup::PlaceLookup(PlaceLookupSettings settings)
    : settings_(std::move(settings)), network_(std::make_unique<NetworkAccessManager>())
{}

PlaceLookup::~PlaceLookup()
{
    *alive_ = false;
}

QString PlaceLookup::fullPostcode(const QString& query)
{
    const QRegularExpressionMatch m = geoFullPostcodePattern().match(query);
    if (!m.hasMatch())
        return {};
    return m.captured(1).toUpper() + u' ' + m.captured(2).toUpper();
}

bool PlaceLookup::isPartialPostcode(const QString& query)
{
    return geoPartialPostcodePattern().match(query).hasMatch();
}

std::optional<GeoResult> PlaceLookup::readPostcodeAnswer(const QString& postcode, const QByteArray& body)
{
    const Json doc = parseJsonBounded(body);
    if (!doc.is_object())
        return std::nullopt;
    const auto result = doc.find("result");
    if (result == doc.end() || !result->is_object())
        return std::nullopt;
    const auto lat = result->find("latitude");
    const auto lon = result->find("longitude");
    if (lat == result->end() || lon == result->end() || !lat->is_number() || !lon->is_number())
        return std::nullopt;

    GeoResult place;
    place.lat = lat->get<double>();
    place.lon = lon->get<double>();
    QStringList parts{postcode};
    for (const char* key : {"admin_district", "country"}) {
        const QString part = geoTrimmedString(*result, key);
        if (!part.isEmpty())
            parts.append(part);
    }
    place.displayName = parts.join(QStringLiteral(", "));
    place.bbox = geoBoxAround(place.lat, place.lon);
    return place;
}

std::optional<GeoResult> PlaceLookup::readGeocoderAnswer(const QString& query, const QByteArray& body)
{
    const Json doc = parseJsonBounded(body);
    if (!doc.is_array() || doc.empty() || !doc.front().is_object())
        return std::nullopt;
    const Json& entry = doc.front();

    const auto latIt = entry.find("lat");
    const auto lonIt = entry.find("lon");
    if (latIt == entry.end() || lonIt == entry.end())
        return std::nullopt;
    const std::optional<double> lat = geoDecimalOf(*latIt);
    const std::optional<double> lon = geoDecimalOf(*lonIt);
    if (!lat || !lon)
        return std::nullopt;

    GeoResult place;
    place.lat = *lat;
    place.lon = *lon;
    const auto name = entry.find("display_name");
    if (name == entry.end() || name->is_null())
        place.displayName = query;
    else if (name->is_string())
        place.displayName = QString::fromStdString(name->get<std::string>()).trimmed();
    else
        return std::nullopt;

    const auto box = entry.find("boundingbox");
    if (box != entry.end() && box->is_array() && box->size() >= 4) {
        QList<double> numbers;
        for (const Json& corner : *box) {
            if (const std::optional<double> v = geoDecimalOf(corner))
                numbers.append(*v);
        }
        if (numbers.size() >= 4)
            place.bbox = std::array<double, 4>{numbers[0], numbers[1], numbers[2], numbers[3]};
    }

    const auto geojson = entry.find("geojson");
    if (geojson != entry.end()) {
        const Json* longest = nullptr;
        for (const Json* ring : geoCandidateRings(*geojson)) {
            // Of equally long rings the first stays.
            if (!longest || ring->size() > longest->size())
                longest = ring;
        }
        if (longest) {
            const QList<GeoPoint> points = geoRingPoints(*longest);
            if (!points.isEmpty())
                place.polygon = thinOutline(points);
        }
    }

    if (!place.polygon && place.bbox) {
        const std::array<double, 4>& b = *place.bbox;
        if (std::fabs(b[1] - b[0]) > kGeoWideBoxDegrees || std::fabs(b[3] - b[2]) > kGeoWideBoxDegrees)
            place.bbox = geoBoxAround(place.lat, place.lon);
    }
    return place;
}

QList<GeoPoint> PlaceLookup::thinOutline(const QList<GeoPoint>& points)
{
    if (points.size() <= kMaxOutlinePoints)
        return points;
    const qsizetype step = (points.size() + kMaxOutlinePoints - 1) / kMaxOutlinePoints;
    QList<GeoPoint> kept;
    kept.reserve(points.size() / step + 1);
    for (qsizetype i = 0; i < points.size(); i += step)
        kept.append(points.at(i));
    return kept;
}

QCoro::Task<std::optional<GeoResult>> PlaceLookup::geocodeUkPostcode(QString query)
{
    const QString postcode = fullPostcode(query);
    if (postcode.isEmpty())
        co_return std::nullopt;
    QUrl url(settings_.postcodeBase);
    // The decoded path: QUrl writes the blank as %20.
    url.setPath(url.path() + QStringLiteral("/postcodes/") + postcode, QUrl::DecodedMode);
    QNetworkRequest request(url);
    const std::optional<QByteArray> body =
        co_await geoFetch(QPointer(network_.get()), alive_, request, kPostcodeTimeoutMs);
    if (!body)
        co_return std::nullopt;
    co_return readPostcodeAnswer(postcode, *body);
}

QCoro::Task<std::optional<GeoResult>> PlaceLookup::geocodeFreeform(QString query)
{
    if (query.trimmed().isEmpty())
        co_return std::nullopt;
    // The look-up may be dropped while a request is out: what follows uses
    // only these copies, never the object itself.
    const PlaceLookupSettings settings = settings_;
    const QPointer<NetworkAccessManager> network(network_.get());
    const std::shared_ptr<const bool> alive = alive_;

    const std::optional<GeoResult> byPostcode = co_await geocodeUkPostcode(query);
    if (byPostcode)
        co_return byPostcode;

    QByteArray encoded = "q=" + QUrl::toPercentEncoding(query) + "&format=json&limit=1&polygon_geojson=1";
    if (isPartialPostcode(query))
        encoded += "&countrycodes=gb";
    QUrl url(settings.geocoderBase);
    url.setPath(url.path() + QStringLiteral("/search"), QUrl::DecodedMode);
    url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, settings.userAgent);
    const std::optional<QByteArray> body = co_await geoFetch(network, alive, request, kGeocoderTimeoutMs);
    if (!body)
        co_return std::nullopt;
    co_return readGeocoderAnswer(query, *body);
}

QString encodeMapMarker(const GeoResult& place, const QString& label)
{
    QString box;
    if (place.bbox) {
        QStringList corners;
        for (double v : *place.bbox)
            corners.append(geoNumberText(v));
        box = corners.join(u',');
    }
    QString outline;
    if (place.polygon) {
        QStringList points;
        points.reserve(place.polygon->size());
        for (const GeoPoint& p : *place.polygon)
            points.append(geoNumberText(p.lat) + u',' + geoNumberText(p.lon));
        outline = points.join(u'|');
    }
    return QStringLiteral("[MAP::") + geoNumberText(place.lat) + u',' + geoNumberText(place.lon) +
        QStringLiteral("::") + box + QStringLiteral("::") + outline + QStringLiteral("::") + label + u']';
}

}  // namespace casoru
