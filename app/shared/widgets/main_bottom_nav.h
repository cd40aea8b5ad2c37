#pragma once
// The bottom bar of the page frame: Home plus the pinned destinations
// (NavLayout), the one matching the page marked. The QML view
// (MainBottomNav.qml) draws `destinations` and hands taps back here.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "app/core/navigation/navigator.h"

#include "app/core/row_list_model.h"
#include "app/shared/navigation/nav_registry.h"

namespace casoru {

class HoldToTalk;

class MainBottomNavState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString currentRoute READ currentRoute WRITE setCurrentRoute NOTIFY currentRouteChanged)
    Q_PROPERTY(QQuickItem* anchor READ anchor WRITE setAnchor NOTIFY anchorChanged)
    // Roles: route, label, icon, activeIcon, unreadBadge, holdToTalk.
    Q_PROPERTY(casoru::RowListModel* destinations READ destinationModel CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY destinationsChanged)
    // While an AI item is held and its controller listens (the red dot).
    Q_PROPERTY(bool holdListening READ holdListening NOTIFY holdListeningChanged)

public:
    explicit MainBottomNavState(QObject* parent = nullptr);
    // Disposes the hold-to-talk controller, which goes once that is done.
    ~MainBottomNavState() override;

    QString currentRoute() const { return currentRoute_; }
    void setCurrentRoute(const QString& route);
    QQuickItem* anchor() const { return anchor_; }
    void setAnchor(QQuickItem* anchor);
    void setNavigator(NavigatorState* navigator) { navigator_ = navigator; }

    const QList<NavItem>& destinationItems() const { return items_; }
    QVariantList destinationMaps() const;
    RowListModel* destinationModel() const { return model_; }
    int selectedIndex() const;

    Q_INVOKABLE void tap(const QString& route);
    // A long press on an AI item began; it ended or was cancelled.
    Q_INVOKABLE void holdStart();
    Q_INVOKABLE void holdEnd();
    bool holdListening() const;
    // Made on the first long press.
    HoldToTalk* holdToTalk() const { return talk_.get(); }

    void classBegin() override {}
    void componentComplete() override;

signals:
    void currentRouteChanged();
    void anchorChanged();
    void destinationsChanged();
    void holdListeningChanged();

private:
    void rebuild();

    QString currentRoute_;
    QPointer<QQuickItem> anchor_;
    QPointer<NavigatorState> navigator_;
    QList<NavItem> items_;
    RowListModel* model_;
    bool started_ = false;
    std::shared_ptr<HoldToTalk> talk_;
};

}  // namespace casoru
