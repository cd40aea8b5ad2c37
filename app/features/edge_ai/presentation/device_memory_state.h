#pragma once
// The logic of DeviceMemoryChip.qml: this computer's free and total memory,
// read when the chip is made and again every `interval` on the clock, until
// the chip goes (a reading that ends after that is dropped). Without a
// reading that gives a total there is nothing to show, and the chip takes no
// room. Under memory pressure (more than 85 % in use) it turns red.
//
// Readings do not wait for each other; the one that ends last is shown.

#include <QColor>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace casoru {

class ClockTimer;
struct DeviceRamBytes;

class DeviceMemoryState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The refresh period in ms (2 s wherever the chip is shown).
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool hasSample READ hasSample NOTIFY changed)
    Q_PROPERTY(double totalBytes READ totalBytes NOTIFY changed)
    Q_PROPERTY(double freeBytes READ freeBytes NOTIFY changed)
    // (total − free) / total; 0 without a sample.
    Q_PROPERTY(double usage READ usage NOTIFY changed)
    Q_PROPERTY(bool pressure READ pressure NOTIFY changed)
    // Red under pressure, the local AI blue otherwise.
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    // "7.7 GB / 16 GB free".
    Q_PROPERTY(QString compactText READ compactText NOTIFY changed)
    // "7.7 GB free of 16 GB".
    Q_PROPERTY(QString fullText READ fullText NOTIFY changed)
    Q_PROPERTY(QString pressureText READ pressureText CONSTANT)
public:
    static constexpr int kDefaultIntervalMs = 2000;
    static constexpr double kPressureUsage = 0.85;

    explicit DeviceMemoryState(QObject* parent = nullptr);
    ~DeviceMemoryState() override;

    void classBegin() override {}
    void componentComplete() override { begin(); }
    // Takes the first reading and starts the refresh; QML does this once the
    // chip is made, C++ callers call it themselves.
    void begin();

    int interval() const { return intervalMs_; }
    void setInterval(int ms);
    bool hasSample() const { return sample_.has_value(); }
    double totalBytes() const { return sample_ ? double(sample_->totalBytes) : 0; }
    double freeBytes() const { return sample_ ? double(sample_->freeBytes) : 0; }
    double usage() const;
    bool pressure() const { return sample_ && usage() > kPressureUsage; }
    QColor accent() const;
    QString compactText() const;
    QString fullText() const;
    static QString pressureText() { return QStringLiteral("Memory pressure — large models may fail to load."); }

    // How many readings this chip has started (for tests and benchmarks).
    int readingsStarted() const { return readingsStarted_; }

    // "1024 MB" below 1024 MB (tested before rounding, so 1023.5 MB gives
    // "1024 MB"), "7.7 GB" below 10 GB, "16 GB" from there on.
    static QString formatBytes(double bytes);

signals:
    void intervalChanged();
    void changed();

private:
    struct Sample {
        qint64 totalBytes = 0;
        qint64 freeBytes = 0;
    };

    void read();
    void take(const DeviceRamBytes& bytes);

    int intervalMs_ = kDefaultIntervalMs;
    bool begun_ = false;
    int readingsStarted_ = 0;
    std::optional<Sample> sample_;
    ClockTimer* timer_;
};

}  // namespace casoru
