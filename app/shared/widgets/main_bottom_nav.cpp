/*
 * Supplies the bottom bar with its destinations, selected position, tap handling and hold-to-talk
 * control. rebuild() derives items_ from the pinned entries and the company flag, then copies them
 * into the row model; it runs at construction, on completion and whenever either source changes.
 * Taps go to DashboardNav with the shell found above the anchor, while holds drive a HoldToTalk
 * object made on first use.
 */
#include "app/shared/widgets/main_bottom_nav.h"

#include <QQmlEngine>

#include "app/core/navigation/navigator.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/shared/navigation/nav_layout.h"
#include "app/shared/navigation/nav_prefs.h"
#include "app/shared/services/user_service.h"
#include "app/shared/widgets/dashboard_nav.h"
#include "app/shared/widgets/dashboard_shell.h"
#include "app/shared/widgets/hold_to_talk.h"

namespace casoru {

// The role names given here must match the keys written by destinationMaps(). Rows are filled at
// once from the present preferences, before componentComplete() loads them.
MainBottomNavState::MainBottomNavState(QObject* parent)
    : QObject(parent),
      model_(
          new RowListModel({QStringLiteral("route"), QStringLiteral("label"), QStringLiteral("icon"),
                            QStringLiteral("activeIcon"), QStringLiteral("unreadBadge"), QStringLiteral("holdToTalk")},
                           QStringLiteral("route"), this))
{
    rebuild();
}

MainBottomNavState::~MainBottomNavState()
{
    if (!talk_)
        return;
    // Cut first, so a listening change during disposal cannot reach a bar that is being destroyed.
    talk_->disconnect(this);
    // The controller outlives the bar only until its engines are let go.
    spawnGuarded(
        [talk = std::move(talk_)]() -> QCoro::Task<> {
            auto disposed = talk->dispose();
            co_await disposed;
        },
        QStringLiteral("bottomNav.holdToTalk.dispose"));
}

// The first press creates the controller and later presses reuse it.
void MainBottomNavState::holdStart()
{
    if (!talk_) {
        talk_ = ServiceRegistry::current().get<HoldToTalkMaker>().make();
        connect(talk_.get(), &HoldToTalk::listeningChanged, this, &MainBottomNavState::holdListeningChanged);
    }
    spawnGuarded(talk_->startListening(), QStringLiteral("bottomNav.holdToTalk.start"));
}

void MainBottomNavState::holdEnd()
{
    if (talk_)
        spawnGuarded(talk_->stopListening(), QStringLiteral("bottomNav.holdToTalk.stop"));
}

bool MainBottomNavState::holdListening() const
{
    // Without a controller no press has happened yet, so the answer is false.
    return talk_ && talk_->listening();
}

void MainBottomNavState::componentComplete()
{
    // A second run would connect rebuild() twice to each source.
    if (started_)
        return;
    started_ = true;
    NavPrefs::load();
    spawnGuarded(CompanyAccess::ensureLoaded(), QStringLiteral("bottomNav.company"));
    connect(&NavPrefs::instance(), &NavPrefs::pinnedChanged, this, &MainBottomNavState::rebuild);
    connect(&CompanyAccess::hasCompany(), &CompanyFlag::valueChanged, this, &MainBottomNavState::rebuild);
    // Picks up whatever changed before the connections above were made; a company value that
    // arrives later comes through valueChanged.
    rebuild();
}

void MainBottomNavState::setCurrentRoute(const QString& route)
{
    if (route == currentRoute_)
        return;
    currentRoute_ = route;
    emit currentRouteChanged();
    // The items stay the same, but selectedIndex() also depends on the current route.
    emit destinationsChanged();
}

void MainBottomNavState::setAnchor(QQuickItem* anchor)
{
    if (anchor == anchor_)
        return;
    anchor_ = anchor;
    emit anchorChanged();
}

void MainBottomNavState::rebuild()
{
    // items_ is replaced before the rows are made, because both destinationMaps() and
    // selectedIndex() read it.
    items_ = NavLayout::bottomBar(NavPrefs::pinned(), CompanyAccess::hasCompany().value());
    QList<QVariantMap> rows;
    for (const QVariant& row : destinationMaps())
        rows.append(row.toMap());
    model_->setRows(std::move(rows));
    emit destinationsChanged();
}

// Turns each item into one row. The item for "/dashboard/messages" gets unreadBadge true and
// holdToTalk false; "/dashboard/ai" gets the reverse.
QVariantList MainBottomNavState::destinationMaps() const
{
    static const QStringList holdRoutes{QStringLiteral("/dashboard/ai"), QStringLiteral("/dashboard/ai-room"),
                                        QStringLiteral("/dashboard/vek-agent")};
    QVariantList list;
    for (const NavItem& i : items_) {
        list << QVariantMap{{"route", i.route},
                            {"label", i.label},
                            {"icon", i.icon},
                            {"activeIcon", i.activeIcon},
                            {"unreadBadge", i.route == QLatin1String("/dashboard/messages")},
                            {"holdToTalk", holdRoutes.contains(i.route)}};
    }
    return list;
}

int MainBottomNavState::selectedIndex() const
{
    return NavLayout::selectedIndex(items_, currentRoute_);
}

// Uses the navigator set on this bar, or the root one when none is set or it has been destroyed.
// With no anchor, or one outside a shell, the shell passed on is null.
void MainBottomNavState::tap(const QString& route)
{
    NavigatorState* nav = navigator_ ? navigator_.data() : NavigatorState::root();
    DashboardNav::bottomBarTap(route, currentRoute_, DashboardShellState::of(anchor_), nav);
}

}  // namespace casoru
