#pragma once
// This computer's position: whether a source exists at all, the last known
// and the current position, and a stream of every position the source
// reports. On Linux it is Qt Positioning's default source (GeoClue 2), or a
// recorded NMEA track replayed in its own time when the setting
// "location_nmea_file" names one (a computer that has no position of its
// own, the demo). Figures the source does not know are NaN.
//
//   std::unique_ptr<GeoSource> geo = GeoSource::makeDefault();
//   if (geo->serviceEnabled()) ...
//   std::optional<GeoPosition> now = co_await geo->current(std::chrono::seconds(15));
//   connect(geo.get(), &GeoSource::positionUpdated, ...); geo->startUpdates();

#include <QDateTime>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>

class QGeoPositionInfoSource;
class QIODevice;

namespace casoru {

struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
    double accuracy = std::numeric_limits<double>::quiet_NaN();  // metres
    double altitude = std::numeric_limits<double>::quiet_NaN();  // metres
    double speed = std::numeric_limits<double>::quiet_NaN();     // metres per second
    QDateTime timestamp;                                         // UTC: when measured, else when received
};

class GeoSource : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kNmeaFileSetting = "location_nmea_file";

    using QObject::QObject;
    ~GeoSource() override = default;

    // The source this computer has: GeoClue, the NMEA file of the setting,
    // or one that has no service when neither can be made.
    static std::unique_ptr<GeoSource> makeDefault();
    // A source over a Qt position source (taken over); null: no service.
    static std::unique_ptr<GeoSource> fromQt(QGeoPositionInfoSource* source);
    // Replays an NMEA recording in its own time (the demo's moving position).
    static std::unique_ptr<GeoSource> fromNmeaFile(const QString& path);
    // Reads NMEA sentences as `device` delivers them (a receiver, or a test
    // writing a recording on the virtual clock); the device stays the caller's.
    static std::unique_ptr<GeoSource> fromNmeaDevice(QIODevice* device);

    // A position source exists.
    virtual bool serviceEnabled() const = 0;
    virtual std::optional<GeoPosition> lastKnown() const = 0;
    // The next position within `timeout`; none when there is none by then.
    virtual QCoro::Task<std::optional<GeoPosition>> current(std::chrono::milliseconds timeout) = 0;
    // Starts the stream (every position, no distance filter); false when
    // it cannot start. Stream errors keep it running.
    virtual bool startUpdates() = 0;
    virtual void stopUpdates() = 0;

signals:
    void positionUpdated(const casoru::GeoPosition& position);
};

}  // namespace casoru
