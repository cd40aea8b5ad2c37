/*
 * Derives what the dashboard page displays from the DashboardScreenState it points at, without
 * keeping a copy of that data. The getters work out their answer at the call from the state's
 * present contents, and the state's changed signal is passed on as this object's own, which makes
 * bound properties read them again. The larger answers build on smaller ones: the summary and the
 * stat cards use the socket counts. A missing state is a normal case and gives empty or neutral
 * answers. The static helpers depend on their arguments alone.
 */
#include "app/features/dashboard/presentation/dashboard_page_state.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "app/shared/services/user_service.h"
#include "app/shared/utils/number_format.h"

namespace casoru {

DashboardPageState::DashboardPageState(QObject* parent) : QObject(parent) {}

void DashboardPageState::setDashboard(DashboardScreenState* state)
{
    if (state == dashboard_)
        return;
    // The old link is cut before the new state is stored; otherwise the previous state would go on
    // triggering changed() here. With a null state no new link is made.
    QObject::disconnect(link_);
    dashboard_ = state;
    if (state)
        link_ = connect(state, &DashboardScreenState::changed, this, &DashboardPageState::changed);
    emit changed();
}

bool DashboardPageState::knownCore() const
{
    // Cameras, detectors, sensors, covers and voice hubs are not counted, so an account with
    // nothing but those still sees the spinner during a load.
    return dashboard_ &&
        (!dashboard_->extensions().isEmpty() || !dashboard_->irDevices().isEmpty() || !dashboard_->temps().isEmpty());
}

bool DashboardPageState::hasDevices() const
{
    return dashboard_ && dashboard_->deviceCount() > 0;
}

bool DashboardPageState::showSpinner() const
{
    // No state yet counts as loading. Once a core device is known, a reload leaves the framed page
    // up.
    return !dashboard_ || (dashboard_->loading() && !knownCore());
}

bool DashboardPageState::showError() const
{
    // hasDevices() covers more families than knownCore(), so a single camera is enough to keep the
    // error page away.
    return dashboard_ && !hasDevices() && dashboard_->hasLoadError();
}

int DashboardPageState::socketTotal() const
{
    // Sockets of plugs that are not alive count too.
    int n = 0;
    if (dashboard_) {
        for (const ExtensionModel& x : dashboard_->extensions())
            n += int(x.sockets.size());
    }
    return n;
}

int DashboardPageState::socketsOn() const
{
    int n = 0;
    if (dashboard_) {
        for (const ExtensionModel& x : dashboard_->extensions())
            n += int(std::count_if(x.sockets.begin(), x.sockets.end(), [](const SocketModel& s) { return s.status; }));
    }
    return n;
}

int DashboardPageState::activeCount() const
{
    if (!dashboard_)
        return 0;
    const DashboardScreenState& d = *dashboard_;
    int n = 0;
    for (const ExtensionModel& x : d.extensions())
        n += x.isAlive ? 1 : 0;
    // A temperature sensor whose isAlive is unset counts as active; it is left out only when it is
    // known to be down.
    for (const QString& id : d.temps().keys())
        n += d.temps().at(id).isAlive.value_or(true) ? 1 : 0;
    // Infrared devices count as active without a check of their state.
    n += int(d.irDevices().size());
    for (const CameraItem& c : d.cameras())
        n += c.isAlive ? 1 : 0;
    const auto alive = [&n](const auto& map) {
        for (const QString& id : map.keys())
            n += map.at(id).isAlive ? 1 : 0;
    };
    alive(d.detectors());
    alive(d.sensors());
    alive(d.covers());
    alive(d.voiceHubs());
    return n;
}

std::optional<double> DashboardPageState::averageTemperature() const
{
    if (!dashboard_)
        return std::nullopt;
    double sum = 0;
    int count = 0;
    for (const QString& id : dashboard_->temps().keys()) {
        // A reading that is missing or not finite is left out of both the sum and the count, since
        // one NaN would make the whole average NaN. Readings of 20, 22 and NaN give 42 / 2 = 21.
        if (const auto t = dashboard_->temps().at(id).temperatureC; t && std::isfinite(*t)) {
            sum += *t;
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return sum / count;
}

bool DashboardPageState::showCompany() const
{
    return dashboard_ && dashboard_->hasCompany() && dashboard_->companyView() &&
        CompanyAccess::primary(dashboard_->userId()).has_value();
}

QVariantMap DashboardPageState::company() const
{
    if (!dashboard_)
        return {};
    // The map is filled whether or not the company view is switched on; showCompany() decides
    // that.
    const std::optional<UserOrg> org = CompanyAccess::primary(dashboard_->userId());
    if (!org)
        return {};
    return {{QStringLiteral("id"), org->id},           {QStringLiteral("name"), org->name},
            {QStringLiteral("planKey"), org->planKey}, {QStringLiteral("ownerUserId"), org->ownerUserId},
            {QStringLiteral("seats"), org->seats},     {QStringLiteral("selfHosted"), org->selfHosted}};
}

QString DashboardPageState::greetingAt(const QDateTime& localTime)
{
    const int hour = localTime.time().hour();
    // The limits belong to the later greeting: 11:59 is morning, 12:00 afternoon, 18:00 evening,
    // and midnight is morning again.
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour < 18)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

QString DashboardPageState::nameOf(const std::optional<QString>& userName)
{
    const QString name = userName.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("there") : name;
}

QString DashboardPageState::displayName() const
{
    return nameOf(dashboard_ ? dashboard_->userName() : std::nullopt);
}

QString DashboardPageState::initialsOf(const QString& name)
{
    // This is the placeholder nameOf gives for a blank name; without the check the avatar would
    // show a "T" for nobody.
    if (name == QLatin1String("there"))
        return {};
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Runs of blanks yield no empty parts, so "ana  maria lopez" gives "AM".
    const QStringList parts = name.split(blanks, Qt::SkipEmptyParts);
    QString out;
    for (qsizetype i = 0; i < parts.size() && i < 2; ++i)
        out += parts.at(i).left(1).toUpper();
    return out;
}

QString DashboardPageState::summaryOf(int deviceCount, int socketsOn, int socketTotal, bool anyPlugAlive)
{
    QString s = QString::number(deviceCount) + QStringLiteral(" device");
    // Zero takes the plural as well: "0 devices", "1 device", "2 devices".
    if (deviceCount != 1)
        s += QLatin1Char('s');
    // With no plug alive the socket part is dropped, even if stored socket states say some are on.
    if (socketTotal > 0 && anyPlugAlive)
        s += QStringLiteral(" \u00B7 %1/%2 sockets on").arg(socketsOn).arg(socketTotal);
    return s;
}

QString DashboardPageState::summary() const
{
    if (!dashboard_)
        return summaryOf(0, 0, 0, false);
    const auto& plugs = dashboard_->extensions();
    const bool anyAlive = std::any_of(plugs.begin(), plugs.end(), [](const ExtensionModel& x) { return x.isAlive; });
    return summaryOf(dashboard_->deviceCount(), socketsOn(), socketTotal(), anyAlive);
}

bool DashboardPageState::showLivePill() const
{
    // An unknown mode counts as online, and the local-only mode keeps the pill.
    return !dashboard_ || dashboard_->lastConnMode().value_or(ConnMode::online) != ConnMode::offline;
}

QString DashboardPageState::banner() const
{
    const ConnMode mode = dashboard_ ? dashboard_->lastConnMode().value_or(ConnMode::online) : ConnMode::online;
    return mode == ConnMode::online ? QString() : connModeName(mode);
}

QVariantList DashboardPageState::statCards() const
{
    // Icon and label are read as Latin-1 and must stay within it; texts such as the dash go
    // through the QString parameters.
    const auto card = [](const char* icon, const char* label, const QString& value, const QString& suffix = {},
                         const QString& delta = {}, const QString& pill = {}, bool pillOnline = false) {
        return QVariantMap{{QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("label"), QString::fromLatin1(label)},
                           {QStringLiteral("value"), value},
                           {QStringLiteral("suffix"), suffix},
                           {QStringLiteral("delta"), delta},
                           {QStringLiteral("pill"), pill},
                           {QStringLiteral("pillOnline"), pillOnline}};
    };
    const int devices = dashboard_ ? dashboard_->deviceCount() : 0;
    const int total = socketTotal();
    const int on = socketsOn();
    const std::optional<double> avg = averageTemperature();
    // Off the network the links may take up to 30 s to notice they are gone;
    // the card follows the connection banner meanwhile.
    const bool offline = dashboard_ && dashboard_->lastConnMode().value_or(ConnMode::online) != ConnMode::online;
    // Here offline means any mode but online, so the local-only mode also shows "Offline".
    // "Connecting" is left for a missing state or a live problem while the mode is online.
    const bool live = dashboard_ && !offline && !dashboard_->liveProblem();
    QVariantList out;
    out << card("assets/icons/device.svg", "Active devices", QStringLiteral("%1 / %2").arg(activeCount()).arg(devices));
    if (total == 0)
        out << card("assets/icons/power.svg", "Sockets active", QString::number(on), QStringLiteral(" on"));
    else
        out << card("assets/icons/power.svg", "Sockets active", QStringLiteral("%1 / %2").arg(on).arg(total));
    if (avg)
        out << card("assets/icons/temperature.svg", "Avg. temperature", fixedHalfAway(*avg, 1),
                    QStringLiteral(" \u00B0C"), QStringLiteral("feels good"));
    else
        out << card("assets/icons/temperature.svg", "Avg. temperature", QStringLiteral("\u2014"));
    out << card("assets/icons/wifi.svg", "Realtime link",
                live ? QStringLiteral("Online") : (offline ? QStringLiteral("Offline") : QStringLiteral("Connecting")),
                {}, {}, live ? QStringLiteral("On") : QString(), live);
    return out;
}

QVariantList DashboardPageState::cameras() const
{
    QVariantList out;
    if (!dashboard_)
        return out;
    for (const CameraItem& c : dashboard_->cameras())
        out << QVariantMap{{QStringLiteral("id"), c.id},
                           {QStringLiteral("name"), c.name.isEmpty() ? QStringLiteral("Camera") : c.name},
                           {QStringLiteral("isAlive"), c.isAlive}};
    return out;
}

int DashboardPageState::statCardsPerRow(qreal width)
{
    return width >= 720 ? 4 : 2;
}

int DashboardPageState::cameraTilesPerRow(qreal width)
{
    // A width of 299 gives 0, raised to 1; 950 gives 3; 1500 gives 5, lowered to 4.
    return std::clamp(int(std::floor(width / 300)), 1, 4);
}

qreal DashboardPageState::itemWidth(qreal width, int perRow)
{
    // Raising perRow to 1 prevents a division by zero. For a width of 636 and 2 items the result
    // is (636 - 12) / 2 = 312; a width smaller than the gaps gives 0, not a negative size.
    perRow = std::max(1, perRow);
    return std::max<qreal>(0, (width - 12 * (perRow - 1)) / perRow);
}

}  // namespace casoru
