#include "app/shared/widgets/dashboard_drawer.h"

#include <QQmlEngine>

#include "app/core/navigation/navigator.h"
#include "app/core/spawn.h"
#include "app/platform/package_info.h"
#include "app/shared/navigation/nav_layout.h"
#include "app/shared/navigation/nav_prefs.h"
#include "app/shared/services/connection_notification_service.h"
#include "app/shared/services/unread_service.h"
#include "app/shared/services/user_service.h"
#include "app/shared/widgets/dashboard_nav.h"
#include "app/shared/widgets/dashboard_shell.h"
#include "app/shared/widgets/shell_format.h"

namespace casoru {

namespace {

using K = DrawerEntry::Kind;
using L = DrawerEntry::Listed;
using B = DrawerEntry::Badge;

DrawerEntry section(const char* label)
{
    return {K::section, QString::fromUtf8(label), {}, {}, {}};
}
DrawerEntry group(const char* key, const char* label, const char* icon = "")
{
    return {K::group, QString::fromUtf8(label), QString::fromLatin1(icon), {}, QString::fromLatin1(key)};
}
DrawerEntry divider()
{
    return {K::divider, {}, {}, {}, {}};
}
DrawerEntry item(const char* label, const char* icon, const char* route, L listed = L::always, const char* inGroup = "",
                 B badge = B::none)
{
    return {K::item,
            QString::fromUtf8(label),
            QString::fromLatin1(icon),
            QString::fromLatin1(route),
            QString::fromLatin1(inGroup),
            listed,
            badge};
}

}  // namespace

const QList<DrawerEntry>& DashboardDrawerState::entries()
{
    static const QList<DrawerEntry> table{
        section("Main"),
        item("Devices", "devices_other_outlined", "/dashboard/devices", L::hiddenRule),
        item("Messages", "chat_bubble_outline", "/dashboard/messages", L::hiddenRule, "", B::unreadMessages),
        item("Cameras", "videocam", "/dashboard/cameras", L::hiddenRule),
        item("Configuration", "tune", "/dashboard/configuration", L::hiddenRule),
        item("Company", "business_center_outlined", "/dashboard/company", L::hiddenRule),
        item("Products", "storefront", "/dashboard/products", L::hiddenRule),
        item("Buy / Plans", "shopping_cart_outlined", "/dashboard/products/buy"),
        item("Reminders", "notifications_active_outlined", "/dashboard/reminders", L::hiddenRule),
        item("Location", "gps_fixed", "/dashboard/location-tracking", L::hiddenRule),
        item("Help & Support", "support_agent", "/dashboard/support"),
        item("AI Hub", "auto_awesome", "/dashboard/ai"),
        item("AI Detector", "smart_toy", "/dashboard/ai-detector"),
        item("Voice Control", "mic", "/dashboard/voice-control"),
        item("Contacts", "contacts", "/dashboard/contacts"),
        item("Message Schedules", "schedule_send", "/dashboard/messages/schedules"),
        item("IR Devices", "settings_remote", "/dashboard/ir"),
        divider(),
        group("account", "Account"),
        item("Account", "account_circle", "/dashboard/account", L::always, "account"),
        item("Connections", "group", "/dashboard/connections", L::always, "account", B::connectionRequests),
        item("Sharing", "share", "/dashboard/sharing", L::always, "account"),
        item("Home & Family", "home_outlined", "/dashboard/home-family", L::always, "account"),
        item("Access requests", "approval_outlined", "/dashboard/access-requests", L::always, "account"),
        item("Devices & Sessions", "devices", "/dashboard/sessions", L::always, "account"),
        item("Wallet", "account_balance_wallet", "/dashboard/wallet", L::always, "account"),
        item("Settings", "settings_applications", "/dashboard/settings", L::always, "account"),
        divider(),
        section("Analytics"),
        group("reports", "Reports", "insert_chart_outlined"),
        item("Reports", "receipt_long", "/dashboard/reports", L::hiddenRule, "reports"),
        item("Temperature Log", "thermostat_outlined", "/dashboard/temperature-logs", L::always, "reports"),
        item("IR Devices Log", "settings_remote", "/dashboard/ir-logs", L::always, "reports"),
        item("Hub Log", "monitor_heart", "/dashboard/hub-logs", L::always, "reports"),
        divider(),
        section("What's New"),
        item("What's New", "new_releases", "/dashboard/whats-new"),
    };
    return table;
}

DashboardDrawerState::DashboardDrawerState(QObject* parent)
    : QObject(parent),
      model_(new RowListModel({QStringLiteral("kind"), QStringLiteral("label"), QStringLiteral("icon"),
                               QStringLiteral("route"), QStringLiteral("selected"), QStringLiteral("badge"),
                               QStringLiteral("bell"), QStringLiteral("expanded"), QStringLiteral("key")},
                              {}, this))
{
    rebuild();
}

void DashboardDrawerState::componentComplete()
{
    if (started_)
        return;
    started_ = true;
    ConnectionNotificationService::refreshIncomingCount();
    connect(&NavPrefs::instance(), &NavPrefs::pinnedChanged, this, &DashboardDrawerState::rebuild);
    connect(&CompanyAccess::hasCompany(), &CompanyFlag::valueChanged, this, &DashboardDrawerState::rebuild);
    connect(&UnreadService::instance(), &UnreadService::dmCountChanged, this, &DashboardDrawerState::rebuild);
    connect(&UnreadService::instance(), &UnreadService::incomingConnCountChanged, this, &DashboardDrawerState::rebuild);
    connect(&ConnectionNotificationService::instance(), &ConnectionNotificationService::hasNewConnectionEventChanged,
            this, &DashboardDrawerState::rebuild);
    spawnGuarded(CompanyAccess::ensureLoaded(), QStringLiteral("drawer.company"));
    NavPrefs::load();
    rebuild();
}

void DashboardDrawerState::setCurrentRoute(const QString& route)
{
    if (route == currentRoute_)
        return;
    currentRoute_ = route;
    emit currentRouteChanged();
    rebuild();
}

void DashboardDrawerState::setAnchor(QQuickItem* anchor)
{
    if (anchor == anchor_)
        return;
    anchor_ = anchor;
    emit anchorChanged();
}

bool DashboardDrawerState::newConnectionEvent() const
{
    return ConnectionNotificationService::instance().hasNewConnectionEvent();
}

QString DashboardDrawerState::versionText() const
{
    const QString version = packageVersion();
    if (version.isEmpty())
        return {};
    return QStringLiteral("v%1 (%2)").arg(version, packageBuildNumber());
}

QStringList DashboardDrawerState::listedRoutes() const
{
    const QStringList pinned = NavPrefs::pinned();
    const bool company = CompanyAccess::hasCompany().value();
    QStringList routes;
    for (const DrawerEntry& e : entries()) {
        if (e.kind != K::item)
            continue;
        if (e.listed == L::hiddenRule && NavLayout::hiddenFromDrawer(e.route, pinned, company))
            continue;
        routes << e.route;
    }
    return routes;
}

void DashboardDrawerState::rebuild()
{
    const QStringList pinned = NavPrefs::pinned();
    const bool company = CompanyAccess::hasCompany().value();
    const int unread = UnreadService::instance().dmCount();
    const int requests = UnreadService::instance().incomingConnCount();
    QVariantList rows;
    for (const DrawerEntry& e : entries()) {
        QVariantMap row;
        switch (e.kind) {
        case K::section: row = {{"kind", "section"}, {"label", e.label}}; break;
        case K::divider: row = {{"kind", "divider"}}; break;
        case K::group: {
            const bool expanded = e.group == QLatin1String("account") ? accountExpanded_ : reportsExpanded_;
            row = {{"kind", "group"},      {"key", e.group},
                   {"label", e.label},     {"icon", e.icon},
                   {"expanded", expanded}, {"bell", e.group == QLatin1String("account") && newConnectionEvent()}};
            break;
        }
        case K::item: {
            if (e.group == QLatin1String("account") && !accountExpanded_)
                continue;
            if (e.group == QLatin1String("reports") && !reportsExpanded_)
                continue;
            if (e.listed == L::hiddenRule && NavLayout::hiddenFromDrawer(e.route, pinned, company))
                continue;
            const int count = e.badge == B::unreadMessages ? unread : e.badge == B::connectionRequests ? requests : 0;
            row = {{"kind", "item"},
                   {"label", e.label},
                   {"icon", e.icon},
                   {"route", e.route},
                   {"selected", e.route == currentRoute_},
                   {"badge", ShellFormat::badgeLabel(count)},
                   {"bell", e.badge == B::connectionRequests && newConnectionEvent()}};
            break;
        }
        }
        rows << row;
    }
    rows_ = rows;
    QList<QVariantMap> maps;
    for (const QVariant& row : rows_)
        maps.append(row.toMap());
    model_->setRows(std::move(maps));
    emit rowsChanged();
}

void DashboardDrawerState::toggleGroup(const QString& key)
{
    if (key == QLatin1String("account"))
        accountExpanded_ = !accountExpanded_;
    else if (key == QLatin1String("reports"))
        reportsExpanded_ = !reportsExpanded_;
    else
        return;
    rebuild();
}

NavigatorState* DashboardDrawerState::navigator() const
{
    return navigator_ ? navigator_.data() : NavigatorState::root();
}

void DashboardDrawerState::go(const QString& route)
{
    // Found before the drawer closes: closing may rebuild the page.
    NavigatorState* nav = navigator();
    QPointer<DashboardShellState> shell = DashboardShellState::of(anchor_);
    const QString current = currentRoute_;
    emit closeRequested();
    DashboardNav::drawerGo(route, current, shell, nav);
}

void DashboardDrawerState::logout()
{
    CompanyAccess::reset();
    NavigatorState* nav = navigator();
    emit closeRequested();
    if (nav)
        nav->pushNamedAndRemoveAll(QStringLiteral("/dashboard/logout"));
}

}  // namespace casoru
