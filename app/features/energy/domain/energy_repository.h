#pragma once
// Loading one window of energy figures, and the loader the energy screen
// listens to.
//
//   EnergyAnalytics a = co_await EnergyRepository().load(std::chrono::hours(24));
//
//   auto* c = new EnergyController(this);   // loading, analytics, changed()
//   c->load();                               // the last 24 hours
//
// The repository never fails: a failed plug listing leaves the raw ids as
// names, a failed sample request leaves no samples (the screen then shows
// its empty state).

#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/energy/domain/energy_analytics.h"

namespace casoru {

class EnergyRepository {
public:
    static constexpr std::chrono::seconds kDefaultWindow{86400};

    // The samples from now minus window up to now, with the names of the
    // signed-in user's plugs and sockets.
    QCoro::Task<EnergyAnalytics> load(std::chrono::seconds window = kDefaultWindow) const;
};

class EnergyController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
public:
    explicit EnergyController(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    // Analytics present and holding samples.
    bool hasData() const { return analytics_ && analytics_->isNotEmpty(); }
    const std::optional<EnergyAnalytics>& analytics() const { return analytics_; }
    // Sets the loading flag at once (a screen that is about to load).
    void setLoading(bool loading);

    // Reloads; changed() when it starts and when it ends. Of loads that
    // overlap, the last one asked for decides the figures.
    void load(std::chrono::seconds window = EnergyRepository::kDefaultWindow);
    QCoro::Task<> loadNow(std::chrono::seconds window = EnergyRepository::kDefaultWindow);

signals:
    void changed();

private:
    static QCoro::Task<> run(QPointer<EnergyController> self, std::chrono::seconds window);

    EnergyRepository repository_;
    bool loading_ = false;
    quint64 generation_ = 0;
    std::optional<EnergyAnalytics> analytics_;
};

}  // namespace casoru
