#include "app/features/energy/presentation/energy_screen_state.h"

#include "app/core/navigation/navigator.h"
#include "app/features/energy/presentation/energy_charts.h"

namespace casoru {

EnergyScreenState::EnergyScreenState(QObject* parent) : QObject(parent), controller_(new EnergyController(this))
{
    // The page opens on its spinner, not on the empty state.
    controller_->setLoading(true);
    connect(controller_, &EnergyController::changed, this, &EnergyScreenState::takeFigures);
}

void EnergyScreenState::takeFigures()
{
    const std::optional<EnergyAnalytics>& a = controller_->analytics();
    if (a) {
        segments_ = EnergyCharts::segmentsList(a->donutByDevice());
        bars_ = EnergyCharts::barsList(a->socketBars());
        live_ = EnergyCharts::liveList(a->livePower());
    }
    emit changed();
}

void EnergyScreenState::start()
{
    if (started_)
        return;
    started_ = true;
    controller_->load();
}

void EnergyScreenState::refresh()
{
    started_ = true;
    controller_->load();
}

void EnergyScreenState::openReports()
{
    if (NavigatorState* nav = NavigatorState::root())
        nav->pushNamed(QStringLiteral("/dashboard/reports"));
}

}  // namespace casoru
