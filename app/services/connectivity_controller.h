#pragma once
// The app-wide connection mode: the backend is reachable (online), only the
// local network is (localOnly), or nothing is (offline). Listeners are told
// each time the mode changes, and only then.
//
// The mode follows the platform's reachability report; it is checked when
// the controller starts, on every platform change and every 12 s.

#include <QObject>
#include <QPointer>

#include <functional>

#include "app/platform/conn_mode.h"

namespace casoru {

class ClockTimer;

class ConnectivityController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString modeName READ modeName NOTIFY modeChanged)
public:
    static constexpr qint64 kProbeIntervalMs = 12000;

    static ConnectivityController& instance();
    explicit ConnectivityController(QObject* parent = nullptr);

    ConnMode mode() const { return mode_; }
    QString modeName() const { return connModeName(mode_); }

    // Starts watching once; a second call does nothing.
    void start();
    bool isStarted() const { return started_; }

    // Where the mode comes from; by default the platform's reachability.
    void setModeSource(std::function<ConnMode()> source) { source_ = std::move(source); }
    // Reads the source now and publishes a changed mode.
    void probe();
    int probeCount() const { return probes_; }

signals:
    void modeChanged(casoru::ConnMode mode);

private:
    void setMode(ConnMode mode);

    ConnMode mode_ = ConnMode::online;
    bool started_ = false;
    int probes_ = 0;
    std::function<ConnMode()> source_;
    QPointer<ClockTimer> timer_;
};

}  // namespace casoru
