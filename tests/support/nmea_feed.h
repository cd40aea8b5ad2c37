#pragma once
// A recorded NMEA track handed to a position source fix by fix, as a
// receiver would deliver it, so a test paces it on the virtual clock.
//
//   NmeaFeed feed(testDataPath("location_track.nmea"));
//   auto source = GeoSource::fromNmeaDevice(&feed);
//   feed.pushNext();   // the next fix's sentences

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>

#include <cstring>

namespace casoru::testing {

class NmeaFeed : public QIODevice {
public:
    explicit NmeaFeed(const QString& path)
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            // One fix: the sentences from one GGA up to the next.
            QByteArray current;
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (line.trimmed().isEmpty())
                    continue;
                if (line.startsWith("$GPGGA") && !current.isEmpty()) {
                    fixes_ << current;
                    current.clear();
                }
                current += line.trimmed() + "\r\n";
            }
            if (!current.isEmpty())
                fixes_ << current;
        }
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return pending_.size() + QIODevice::bytesAvailable(); }
    bool canReadLine() const override { return pending_.contains('\n') || QIODevice::canReadLine(); }

    int fixCount() const { return int(fixes_.size()); }
    // Delivers the next fix; false when the recording is over.
    bool pushNext()
    {
        if (next_ >= fixes_.size())
            return false;
        pending_ += fixes_[next_++];
        emit readyRead();
        return true;
    }

protected:
    qint64 readData(char* data, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, pending_.size());
        std::memcpy(data, pending_.constData(), size_t(n));
        pending_.remove(0, n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QList<QByteArray> fixes_;
    qsizetype next_ = 0;
    QByteArray pending_;
};

}  // namespace casoru::testing
