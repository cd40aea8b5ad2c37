#pragma once
// What the location map draws, as plain functions of the fixes: the track
// cut into segments at gaps in time, the start and end, the heat cells of
// visited places and their colours, and the merge of one new fix into the
// sorted list.
//
//   TrackLayout t = buildTrack(history);      // segments and gap connectors
//   QList<HeatVisit> cells = heatVisits(history, live);
//   MergeOutcome m = mergeFix(history, fix, rangeStart, rangeEnd);

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

#include "app/services/user_location.h"

namespace casoru {

// A fix more than this many seconds after the one before starts a new segment.
inline constexpr qint64 kTrackGapSeconds = 180;

// Latitude within ±90 and longitude within ±180, both finite.
bool drawableFix(const UserLocation& fix);

// Places as (latitude, longitude).
struct MapPlace {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const MapPlace&) const = default;
};

struct TrackLayout {
    // Each of at least two places; drawn as a halo and a core line.
    QList<QList<MapPlace>> segments;
    // From the last fix before a gap to the first after it, dotted.
    QList<std::pair<MapPlace, MapPlace>> connectors;
    bool operator==(const TrackLayout&) const = default;
};

// Over the drawable fixes, in order; fewer than two give nothing.
TrackLayout buildTrack(const QList<UserLocation>& history);

// The first and last drawable fixes.
std::optional<MapPlace> trackStart(const QList<UserLocation>& history);
std::optional<MapPlace> trackEnd(const QList<UserLocation>& history);

struct HeatVisit {
    MapPlace point;  // each figure rounded to 4 decimals
    int count = 1;
    HeatVisit increase() const { return {point, count + 1}; }
    bool operator==(const HeatVisit&) const = default;
};

// Every drawable fix of history, then the live fix once more, counted per
// 4-decimal cell; cells in the order of their first visit.
QList<HeatVisit> heatVisits(const QList<UserLocation>& history, const std::optional<UserLocation>& live);

// Green (t = 0) to red (t = 1), t clamped.
QColor heatColor(double t);
// A cell's circle: 90 + 120 t pixels across.
double heatDiameter(double t);

struct MergeOutcome {
    bool changed = false;  // the list was touched
    bool added = false;    // the list grew
};

// Puts fix into history (sorted oldest first) in place: a fix outside the
// range is left out; one with the id of a listed fix replaces it; any other
// (every fix made here has no id) is inserted where its time puts it.
MergeOutcome mergeFix(QList<UserLocation>& history, const UserLocation& fix, const std::optional<QDateTime>& rangeStart,
                      const std::optional<QDateTime>& rangeEnd);

}  // namespace casoru
