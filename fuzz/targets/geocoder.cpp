// The place look-up's readers of the free-form geocoder and the postcode
// lookup over any answer body: each gives a place or none, the outline never
// holds more than the marker allows, and a postcode place always has its box.
#include "app/features/edge_ai/data/place_lookup.h"
#include "fuzz/fuzz_target.h"

CASORU_FUZZ_TARGET(geocoder)
{
    casoru::fuzz::Input in(data, size);
    const QString query = in.lineText();
    const QByteArray body = in.rest();

    if (const std::optional<casoru::GeoResult> place = casoru::PlaceLookup::readGeocoderAnswer(query, body)) {
        if (place->polygon) {
            CASORU_FUZZ_CHECK(!place->polygon->isEmpty());
            CASORU_FUZZ_CHECK(place->polygon->size() <= casoru::PlaceLookup::kMaxOutlinePoints);
        }
        const QString marker = casoru::encodeMapMarker(*place, query);
        CASORU_FUZZ_CHECK(marker.startsWith(QLatin1String("[MAP::")) && marker.endsWith(u']'));
    }
    if (const std::optional<casoru::GeoResult> place = casoru::PlaceLookup::readPostcodeAnswer(query, body)) {
        CASORU_FUZZ_CHECK(place->bbox.has_value() && !place->polygon);
        CASORU_FUZZ_CHECK(place->displayName.startsWith(query));
    }
    return 0;
}
