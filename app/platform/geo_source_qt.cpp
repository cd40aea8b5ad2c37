#include "app/platform/geo_source.h"

#include <QCoreApplication>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QTimer>

#include <coroutine>
#include <vector>

#include "app/core/clock.h"
#include "app/platform/preferences_store.h"

namespace casoru {

namespace {

GeoPosition geoPositionFrom(const QGeoPositionInfo& info)
{
    // Accuracy and speed start as NaN and are overwritten only when the fix carries them, so a
    // missing figure is not mistaken for zero. A fix stamped 14:00 at UTC+2 is stored as 12:00
    // UTC.
    GeoPosition p;
    p.latitude = info.coordinate().latitude();
    p.longitude = info.coordinate().longitude();
    p.altitude = info.coordinate().altitude();  // NaN when the fix has none
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        p.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    if (info.hasAttribute(QGeoPositionInfo::GroundSpeed))
        p.speed = info.attribute(QGeoPositionInfo::GroundSpeed);
    p.timestamp = info.timestamp().isValid() ? info.timestamp().toUTC() : QDateTime::currentDateTimeUtc();
    return p;
}

// One wait for the next position: answered by the next fix, by its time
// running out (on the application's clock), or with none when the source
// goes, so no waiting coroutine is ever left behind.
struct GeoFixWait {
    bool done = false;
    std::optional<GeoPosition> value;
    // Null until a coroutine suspends on this wait, and null again once it is resumed.
    std::coroutine_handle<> waiter;
    Clock::TimerId timer = 0;

    void finish(std::optional<GeoPosition> position)
    {
        // Only the first outcome counts; a fix arriving after the timeout finds done set and
        // changes nothing.
        if (done)
            return;
        done = true;
        value = std::move(position);
        // The timer's own callback zeroes this field before calling, so a timer that is firing is
        // not cancelled from within itself.
        if (timer)
            Clock::instance().cancel(timer);
        timer = 0;
        // The result is stored before resuming because the coroutine reads it straight away. The
        // handle is cleared first, so it cannot be resumed twice.
        if (std::coroutine_handle<> h = std::exchange(waiter, {}))
            h.resume();
    }
};

// A named wait, never a temporary in the co_await (see ReplyFinished).
class GeoFixAwaiter {
public:
    explicit GeoFixAwaiter(std::shared_ptr<GeoFixWait> wait) : wait_(std::move(wait)) {}
    // If the answer came before the co_await was reached, suspending would wait for a resume that
    // has already passed, so the coroutine carries on at once.
    bool await_ready() const noexcept { return wait_->done; }
    void await_suspend(std::coroutine_handle<> awaiting) { wait_->waiter = awaiting; }
    std::optional<GeoPosition> await_resume() const { return wait_->value; }

private:
    // Shared with the source's list, so the result stays readable even when the source is
    // destroyed before the coroutine resumes.
    std::shared_ptr<GeoFixWait> wait_;
};

// No position source on this computer: every question answers "none".
class NoGeoSource final : public GeoSource {
public:
    bool serviceEnabled() const override { return false; }
    std::optional<GeoPosition> lastKnown() const override { return std::nullopt; }
    QCoro::Task<std::optional<GeoPosition>> current(std::chrono::milliseconds) override { co_return std::nullopt; }
    bool startUpdates() override { return false; }
    void stopUpdates() override {}
};

class QtGeoSource final : public GeoSource {
public:
    QtGeoSource(QGeoPositionInfoSource* source, std::unique_ptr<QIODevice> ownedDevice = nullptr)
        : source_(source), device_(std::move(ownedDevice))
    {
        // Ownership of the source passes to this object, so callers must not delete it afterwards.
        source_->setParent(this);
        source_->setPreferredPositioningMethods(QGeoPositionInfoSource::AllPositioningMethods);
        source_->setUpdateInterval(0);
        connect(source_, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo& info) {
            // An invalid fix is ignored entirely: it neither replaces the last position nor ends a
            // wait.
            if (!info.isValid())
                return;
            last_ = geoPositionFrom(info);
            // A local copy, because a listener or a resumed coroutine may cause last_ to change
            // while this loop is still handing the position out.
            const GeoPosition position = *last_;
            emit positionUpdated(position);
            // The list is emptied before anyone is resumed. A coroutine that asks again at once
            // therefore joins a new list and waits for the next fix, without disturbing this loop.
            for (const std::shared_ptr<GeoFixWait>& wait : std::exchange(waits_, {}))
                wait->finish(position);
        });
    }
    ~QtGeoSource() override
    {
        // The source reads the device while it lives; the device goes last.
        delete source_;
        // Waiters learn that no position comes, through the event loop: they
        // may belong to whatever is destroying this source right now.
        std::vector<std::shared_ptr<GeoFixWait>> waits = std::exchange(waits_, {});
        // The timers are stopped now, so none can answer ahead of the queued call. Zeroing the
        // field keeps finish() from cancelling them again.
        for (const std::shared_ptr<GeoFixWait>& wait : waits) {
            if (wait->timer)
                Clock::instance().cancel(wait->timer);
            wait->timer = 0;
        }
        if (!waits.empty())
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [waits] {
                    for (const std::shared_ptr<GeoFixWait>& wait : waits)
                        wait->finish(std::nullopt);
                },
                Qt::QueuedConnection);
    }

    bool serviceEnabled() const override { return true; }

    std::optional<GeoPosition> lastKnown() const override
    {
        // A fix received by this object is preferred; the source's own stored position is asked
        // for only before the first one.
        if (last_)
            return last_;
        const QGeoPositionInfo info = source_->lastKnownPosition();
        if (!info.isValid())
            return std::nullopt;
        return geoPositionFrom(info);
    }

    QCoro::Task<std::optional<GeoPosition>> current(std::chrono::milliseconds timeout) override
    {
        auto wait = std::make_shared<GeoFixWait>();
        std::weak_ptr<GeoFixWait> weak = wait;
        // The callback holds only a weak pointer, so a pending timer does not keep a wait alive.
        wait->timer = Clock::instance().schedule(timeout.count(), [weak] {
            if (const std::shared_ptr<GeoFixWait> w = weak.lock()) {
                w->timer = 0;
                w->finish(std::nullopt);
            }
        });
        // The wait is listed before the source is asked, so an answer given during requestUpdate()
        // still finds it.
        waits_.push_back(wait);
        // A running stream brings the next position anyway; asking the
        // source for one more on top makes some sources hold back the next
        // stream update.
        if (!running_)
            source_->requestUpdate(int(timeout.count()));
        GeoFixAwaiter next(wait);
        // From here on only locals are used, since the source may have been destroyed while this
        // coroutine was suspended.
        const std::optional<GeoPosition> position = co_await next;
        co_return position;
    }

    bool startUpdates() override
    {
        source_->startUpdates();
        // A timeout error means only that no fix has come yet, so the stream still counts as
        // running. After any other error current() goes on requesting single updates.
        running_ = source_->error() == QGeoPositionInfoSource::NoError ||
            source_->error() == QGeoPositionInfoSource::UpdateTimeoutError;
        return running_;
    }
    void stopUpdates() override
    {
        // Waits begun during the stream stay listed; with no further fix, their timers end them.
        running_ = false;
        source_->stopUpdates();
    }

private:
    QGeoPositionInfoSource* source_;
    // Null unless the source was made from a recording, whose file this object then owns.
    std::unique_ptr<QIODevice> device_;
    std::optional<GeoPosition> last_;
    std::vector<std::shared_ptr<GeoFixWait>> waits_;
    bool running_ = false;
};

}  // namespace

std::unique_ptr<GeoSource> GeoSource::fromQt(QGeoPositionInfoSource* source)
{
    if (!source)
        return std::make_unique<NoGeoSource>();
    return std::make_unique<QtGeoSource>(source);
}

std::unique_ptr<GeoSource> GeoSource::fromNmeaFile(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        return std::make_unique<NoGeoSource>();
    auto* nmea = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
    // The source keeps the raw pointer, which stays valid because moving the unique_ptr below does
    // not move the file itself.
    nmea->setDevice(file.get());
    return std::make_unique<QtGeoSource>(nmea, std::move(file));
}

std::unique_ptr<GeoSource> GeoSource::fromNmeaDevice(QIODevice* device)
{
    auto* nmea = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode);
    nmea->setDevice(device);
    // No device is passed on for ownership, so destroying the result leaves the caller's device
    // alone.
    return std::make_unique<QtGeoSource>(nmea);
}

std::unique_ptr<GeoSource> GeoSource::makeDefault()
{
    QString nmeaFile;
    try {
        // A failure to read the preferences is treated like an unset value, so the system's source
        // is still tried.
        nmeaFile = PreferencesStore::instance().getString(QString::fromLatin1(kNmeaFileSetting)).value_or(QString());
    } catch (const std::exception&) {
    }
    // A named recording is final: if it cannot be opened the result has no service, and the
    // system's source is not tried instead.
    if (!nmeaFile.isEmpty())
        return fromNmeaFile(nmeaFile);
    return fromQt(QGeoPositionInfoSource::createDefaultSource(nullptr));
}

}  // namespace casoru
