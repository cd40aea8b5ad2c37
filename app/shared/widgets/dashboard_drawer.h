#pragma once
// The navigation drawer of the page frame: the application's destinations
// in sections and expandable groups, without those the bottom bar already
// shows, with the unread and connection-request badges. The QML view
// (DashboardDrawer.qml) draws `rows` and hands presses back here.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/core/navigation/navigator.h"
#include "app/core/row_list_model.h"

namespace casoru {

class DashboardShellState;

struct DrawerEntry {
    enum class Kind { section, group, item, divider };
    enum class Listed { always, hiddenRule };
    enum class Badge { none, unreadMessages, connectionRequests };
    Kind kind;
    QString label;
    QString icon;
    QString route;
    QString group;  // the group an item belongs to, or the key of a group row
    Listed listed = Listed::always;
    Badge badge = Badge::none;
};

class DashboardDrawerState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString currentRoute READ currentRoute WRITE setCurrentRoute NOTIFY currentRouteChanged)
    // An item of the page, to find the tab shell the page lives in.
    Q_PROPERTY(QQuickItem* anchor READ anchor WRITE setAnchor NOTIFY anchorChanged)
    // Rows to draw, roles: kind, label, icon, route, selected, badge, bell,
    // expanded, key (a row has those of its kind).
    Q_PROPERTY(casoru::RowListModel* rows READ rowModel CONSTANT)
    Q_PROPERTY(bool accountExpanded READ accountExpanded NOTIFY rowsChanged)
    Q_PROPERTY(bool reportsExpanded READ reportsExpanded NOTIFY rowsChanged)
    Q_PROPERTY(bool newConnectionEvent READ newConnectionEvent NOTIFY rowsChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    explicit DashboardDrawerState(QObject* parent = nullptr);

    static const QList<DrawerEntry>& entries();
    // Routes of the items listed now, in drawing order (groups expanded or not).
    QStringList listedRoutes() const;

    QString currentRoute() const { return currentRoute_; }
    void setCurrentRoute(const QString& route);
    QQuickItem* anchor() const { return anchor_; }
    void setAnchor(QQuickItem* anchor);
    // The navigator pages are pushed on; the application's unless set (tests).
    void setNavigator(NavigatorState* navigator) { navigator_ = navigator; }

    QVariantList rows() const { return rows_; }
    RowListModel* rowModel() const { return model_; }
    bool accountExpanded() const { return accountExpanded_; }
    bool reportsExpanded() const { return reportsExpanded_; }
    bool newConnectionEvent() const;
    QString versionText() const;

    Q_INVOKABLE void toggleGroup(const QString& key);
    // A press on an item: close the drawer, then switch tab or navigate.
    Q_INVOKABLE void go(const QString& route);
    Q_INVOKABLE void logout();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void currentRouteChanged();
    void anchorChanged();
    void rowsChanged();
    void closeRequested();

private:
    void rebuild();
    NavigatorState* navigator() const;

    QString currentRoute_;
    QPointer<QQuickItem> anchor_;
    QPointer<NavigatorState> navigator_;
    QVariantList rows_;
    RowListModel* model_;
    bool accountExpanded_ = true;
    bool reportsExpanded_ = false;
    bool started_ = false;
};

}  // namespace casoru
