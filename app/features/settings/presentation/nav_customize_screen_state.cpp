/*
 * Shows NavPrefs' pinned routes and the company flag to a QML page and passes the user's changes
 * back to NavPrefs. It keeps no copy of either: each getter reads the current value, and both
 * sources are wired to the one changed signal that makes the page read again. For a company user
 * the configuration route is displayed as the company page, though the route that is pinned and
 * moved stays the configuration one.
 */
#include "app/features/settings/presentation/nav_customize_screen_state.h"

#include <QHash>
#include <QVariantMap>

#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/shared/navigation/nav_prefs.h"
#include "app/shared/services/user_service.h"

namespace casoru {
namespace {

const QString kConfiguration = QStringLiteral("/dashboard/configuration");

}  // namespace

NavCustomizeScreenState::NavCustomizeScreenState(QObject* parent) : QObject(parent)
{
    NavPrefs::load();
    // Both sources are connected before the company flag is asked for, so a flag that turns during
    // that request still reaches the page.
    connect(&NavPrefs::instance(), &NavPrefs::pinnedChanged, this, &NavCustomizeScreenState::changed);
    connect(&CompanyAccess::hasCompany(), &CompanyFlag::valueChanged, this, &NavCustomizeScreenState::changed);
    spawnGuarded(CompanyAccess::ensureLoaded(), QStringLiteral("navCustomize.company"));
}

QStringList NavCustomizeScreenState::pinned() const
{
    return NavPrefs::pinned();
}

bool NavCustomizeScreenState::hasCompany() const
{
    return CompanyAccess::hasCompany().value();
}

QString NavCustomizeScreenState::barTitle() const
{
    return QStringLiteral("Bottom bar (%1/%2)").arg(NavPrefs::pinned().size()).arg(NavPrefs::kMaxPins);
}

// The table is built once, on the first call, and shared by later ones. A route that is not in it
// gets the home picture.
QString NavCustomizeScreenState::iconFor(const QString& route)
{
    static const QHash<QString, QString> icons{
        {QStringLiteral("/dashboard/devices"), QStringLiteral("assets/icons/device.svg")},
        {QStringLiteral("/dashboard/cameras"), QStringLiteral("assets/icons/ui/videocam.svg")},
        {QStringLiteral("/dashboard/messages"), QStringLiteral("assets/icons/ui/chat_bubble.svg")},
        {QStringLiteral("/dashboard/ai-room"), QStringLiteral("assets/icons/ui/sparkle_outline.svg")},
        {QStringLiteral("/dashboard/vek-agent"), QStringLiteral("assets/icons/ui/robot.svg")},
        {kConfiguration, QStringLiteral("assets/icons/ui/tune.svg")},
        {QStringLiteral("/dashboard/products"), QStringLiteral("assets/icons/ui/premium.svg")},
        {QStringLiteral("/dashboard/reminders"), QStringLiteral("assets/icons/ui/notifications_active.svg")},
        {QStringLiteral("/dashboard/location-tracking"), QStringLiteral("assets/icons/location.svg")},
        {QStringLiteral("/dashboard/reports"), QStringLiteral("assets/icons/ui/table_chart.svg")},
        {QStringLiteral("/dashboard/company"), QStringLiteral("assets/icons/ui/business_center.svg")},
    };
    return icons.value(route, QStringLiteral("assets/icons/ui/home.svg"));
}

// With a company, "/dashboard/configuration" yields the "/dashboard/company" item; without one it
// yields its own item if it is pinnable.
NavItem NavCustomizeScreenState::resolveItem(const QString& route, bool hasCompany)
{
    const QString shown = route == kConfiguration && hasCompany ? QStringLiteral("/dashboard/company") : route;
    // The swapped route skips the pinnable test, which is made only on a route shown as itself.
    if (shown != route || NavRegistry::isPinnable(route)) {
        if (std::optional<NavItem> item = NavRegistry::byRoute(shown))
            return *item;
    }
    // Dereferenced without a test, so the registry must always hold "/dashboard".
    return *NavRegistry::byRoute(QStringLiteral("/dashboard"));
}

QVariantList NavCustomizeScreenState::items() const
{
    const bool company = hasCompany();
    QVariantList out;
    for (const NavItem& item : NavRegistry::pinnable()) {
        // Only the title, subtitle and icon change on this row. The route stays the configuration
        // one, because toggle() and isPinned() work with it.
        const bool companyRow = company && item.route == kConfiguration;
        out << QVariantMap{
            {QStringLiteral("route"), item.route},
            {QStringLiteral("title"), companyRow ? item.label + QStringLiteral(" / Company") : item.label},
            {QStringLiteral("subtitle"), companyRow ? QStringLiteral("Shows as Company on the bottom bar; "
                                                                     "Configuration stays in the menu")
                                                    : QString()},
            {QStringLiteral("icon"), iconFor(companyRow ? QStringLiteral("/dashboard/company") : item.route)},
            {QStringLiteral("pinned"), NavPrefs::isPinned(item.route)},
        };
    }
    return out;
}

QVariantList NavCustomizeScreenState::order() const
{
    const QStringList routes = NavPrefs::pinned();
    // With fewer than two pins there is nothing to reorder.
    if (routes.size() < 2)
        return {};
    const bool company = hasCompany();
    QVariantList out;
    // Positions are for display and count from 1, while move() hands its indexes to NavPrefs as
    // they come.
    for (int i = 0; i < routes.size(); ++i)
        out << QVariantMap{{QStringLiteral("route"), routes[i]},
                           {QStringLiteral("label"), resolveItem(routes[i], company).label},
                           {QStringLiteral("position"), i + 1}};
    return out;
}

// Returns an empty string when the flip was accepted, else the reason, which is also shown as a
// message. Nothing is emitted here on success; the page then hears of the change through the
// pinnedChanged connection.
QString NavCustomizeScreenState::toggle(const QString& route, bool pinned)
{
    const std::optional<QString> refused = NavPrefs::setPinned(route, pinned);
    if (!refused)
        return {};
    MessageService::instance()->dismiss();
    MessageService::show(*refused, false);
    // The switch moved under the finger; the list it shows did not.
    emit changed();
    return *refused;
}

void NavCustomizeScreenState::move(int from, int to)
{
    // A row dropped where it was picked up causes no reorder.
    if (from != to)
        NavPrefs::reorder(from, to);
}

}  // namespace casoru
