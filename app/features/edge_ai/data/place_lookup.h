#pragma once
// Turns a free-form place text (an address, a UK postcode, a business, a
// landmark) into a place for the agent's map tools: full UK postcodes go to
// the public postcode lookup, everything else (and a postcode it does not
// know) to the public free-form geocoder, biased to Great Britain when the
// text is an outward code with at most the inward code's first digit.
// Any failure answers none; nothing is retried.
//
//   PlaceLookup lookup;                                   // public bases
//   std::optional<GeoResult> place = co_await lookup.geocodeFreeform("NN2 7LP");
//   if (place) answer += encodeMapMarker(*place, query);   // "[MAP::52.25,-0.88::…::NN2 7LP]"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <memory>
#include <optional>

namespace casoru {

class NetworkAccessManager;

struct GeoPoint {
    double lat = 0.0;
    double lon = 0.0;
};

struct GeoResult {
    double lat = 0.0;
    double lon = 0.0;
    QString displayName;
    // minimum latitude, maximum latitude, minimum longitude, maximum longitude
    std::optional<std::array<double, 4>> bbox;
    std::optional<QList<GeoPoint>> polygon;  // at most kMaxOutlinePoints
};

struct PlaceLookupSettings {
    QString geocoderBase = QStringLiteral("https://nominatim.openstreetmap.org");
    QString postcodeBase = QStringLiteral("https://api.postcodes.io");
    // The public geocoder asks every client to name itself.
    QString userAgent = QStringLiteral("Casoru/1.0 (LocalAI agent)");
};

class PlaceLookup {
public:
    static constexpr int kMaxOutlinePoints = 80;
    static constexpr int kGeocoderTimeoutMs = 8000;
    static constexpr int kPostcodeTimeoutMs = 6000;

    explicit PlaceLookup(PlaceLookupSettings settings = {});
    ~PlaceLookup();
    PlaceLookup(const PlaceLookup&) = delete;
    PlaceLookup& operator=(const PlaceLookup&) = delete;

    QCoro::Task<std::optional<GeoResult>> geocodeFreeform(QString query);
    QCoro::Task<std::optional<GeoResult>> geocodeUkPostcode(QString query);

    // The look-ups' readers of an answer body, apart from the network.
    // The postcode as the lookup is asked for it ("NN2 7LP"), or empty.
    static QString fullPostcode(const QString& query);
    static bool isPartialPostcode(const QString& query);
    static std::optional<GeoResult> readPostcodeAnswer(const QString& postcode, const QByteArray& body);
    static std::optional<GeoResult> readGeocoderAnswer(const QString& query, const QByteArray& body);
    // Every k-th point from the first, k = ceil(count / kMaxOutlinePoints).
    static QList<GeoPoint> thinOutline(const QList<GeoPoint>& points);

private:
    PlaceLookupSettings settings_;
    std::unique_ptr<NetworkAccessManager> network_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// "[MAP::lat,lon::box::outline::label]"; box and outline are empty when absent.
QString encodeMapMarker(const GeoResult& place, const QString& label);

}  // namespace casoru
