#pragma once
// The logic of SystemResourcePanel.qml: this computer's memory, storage,
// processor and graphics figures from the shared resource monitor, as the
// panel's texts, bar fractions and bar tones. While the panel is shown it
// is one of the monitor's users; closed (or gone), it is not.
//
// A figure the probe could not read shows "—" ("unknown" or "measuring…"
// beside it), and its bar runs without a fraction.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace casoru {

class DeviceResourceMonitor;
struct DeviceResources;

class SystemResourcePanelState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Set by the panel while it is on screen.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QString memoryValue READ memoryValue NOTIFY changed)
    Q_PROPERTY(QString memoryDetail READ memoryDetail NOTIFY changed)
    Q_PROPERTY(bool memoryKnown READ memoryKnown NOTIFY changed)
    Q_PROPERTY(double memoryFraction READ memoryFraction NOTIFY changed)
    Q_PROPERTY(QString memoryTone READ memoryTone NOTIFY changed)
    Q_PROPERTY(QString storageValue READ storageValue NOTIFY changed)
    Q_PROPERTY(QString storageDetail READ storageDetail NOTIFY changed)
    Q_PROPERTY(bool storageKnown READ storageKnown NOTIFY changed)
    Q_PROPERTY(double storageFraction READ storageFraction NOTIFY changed)
    Q_PROPERTY(QString storageTone READ storageTone NOTIFY changed)
    // "CPU · 8 cores".
    Q_PROPERTY(QString cpuTitle READ cpuTitle NOTIFY changed)
    Q_PROPERTY(QString cpuValue READ cpuValue NOTIFY changed)
    Q_PROPERTY(QString cpuDetail READ cpuDetail NOTIFY changed)
    Q_PROPERTY(bool cpuKnown READ cpuKnown NOTIFY changed)
    Q_PROPERTY(double cpuFraction READ cpuFraction NOTIFY changed)
    Q_PROPERTY(QString cpuTone READ cpuTone NOTIFY changed)
    Q_PROPERTY(QString gpuText READ gpuText NOTIFY changed)
public:
    explicit SystemResourcePanelState(QObject* parent = nullptr);
    ~SystemResourcePanelState() override;

    bool shown() const { return shown_; }
    void setShown(bool shown);

    QString memoryValue() const;
    QString memoryDetail() const;
    bool memoryKnown() const;
    double memoryFraction() const;
    QString memoryTone() const;
    QString storageValue() const;
    QString storageDetail() const;
    bool storageKnown() const;
    double storageFraction() const;
    QString storageTone() const;
    QString cpuTitle() const;
    QString cpuValue() const;
    QString cpuDetail() const;
    bool cpuKnown() const;
    double cpuFraction() const;
    QString cpuTone() const;
    QString gpuText() const;

    // "—" for none, "900 MB", "7.8 GB" below 10 GB, "16 GB" from there on.
    static QString sizeText(std::optional<qint64> mb);
    // A bar's tone: "danger" above 0.9, "warning" above 0.75, "success"
    // otherwise, "muted" without a fraction.
    static QString toneFor(std::optional<double> fraction);

signals:
    void shownChanged();
    void changed();

private:
    DeviceResources res() const;
    std::optional<double> cpuFrac() const;

    bool shown_ = false;
    QPointer<DeviceResourceMonitor> monitor_;
};

}  // namespace casoru
