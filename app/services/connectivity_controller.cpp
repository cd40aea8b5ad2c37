#include "app/services/connectivity_controller.h"

#include <QNetworkInformation>

#include "app/core/clock.h"

namespace casoru {
namespace {

ConnMode platformMode()
{
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return ConnMode::online;  // nothing reports otherwise
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return ConnMode::offline;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
        return ConnMode::localOnly;
    case QNetworkInformation::Reachability::Online:
    case QNetworkInformation::Reachability::Unknown:
        return ConnMode::online;
    }
    return ConnMode::online;
}

}  // namespace

ConnectivityController& ConnectivityController::instance()
{
    static ConnectivityController* c = new ConnectivityController();
    return *c;
}

ConnectivityController::ConnectivityController(QObject* parent) : QObject(parent), source_(&platformMode) {}

void ConnectivityController::start()
{
    if (started_)
        return;
    started_ = true;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this,
                [this] { probe(); });
    }
    timer_ = new ClockTimer(this);
    timer_->setInterval(kProbeIntervalMs);
    connect(timer_, &ClockTimer::timeout, this, &ConnectivityController::probe);
    timer_->start();
    probe();
}

void ConnectivityController::probe()
{
    ++probes_;
    setMode(source_ ? source_() : ConnMode::online);
}

void ConnectivityController::setMode(ConnMode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    emit modeChanged(mode);
}

}  // namespace casoru
