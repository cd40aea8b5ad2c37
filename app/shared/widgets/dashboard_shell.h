#pragma once
// The dashboard tab shell: five tab roots kept alive side by side, each built
// on its first visit and never rebuilt while the shell lives. The QML view
// (DashboardShell.qml) builds a tab root exactly when its built flag is set.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <QQuickItem>

namespace casoru {

class DashboardShellState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString initialRoute READ initialRoute WRITE setInitialRoute NOTIFY initialRouteChanged)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(QString currentRoute READ currentRoute NOTIFY indexChanged)
    Q_PROPERTY(QList<bool> built READ built NOTIFY builtChanged)

public:
    explicit DashboardShellState(QObject* parent = nullptr);

    static const QStringList& tabRoutes();
    // The screen each tab root shows, in tab order.
    static const QStringList& tabScreens();
    // Exactly one of the five tab routes (no prefix, no trailing slash).
    Q_INVOKABLE static bool isTabRoute(const QString& route);
    // The tab's position; 0 (home) for any other text.
    Q_INVOKABLE static int indexForRoute(const QString& route);
    Q_INVOKABLE static QString screenForIndex(int index);
    // The tab route at `index`; empty outside 0..4.
    Q_INVOKABLE static QString routeForIndex(int index);
    // The shell above `item` in the visual tree, or null when it is not inside one.
    Q_INVOKABLE static casoru::DashboardShellState* of(QQuickItem* item);

    QString initialRoute() const { return initialRoute_; }
    // Takes effect only before the shell starts; later changes are ignored.
    void setInitialRoute(const QString& route);
    int index() const { return index_; }
    QString currentRoute() const { return tabRoutes().at(index_); }
    QList<bool> built() const { return built_; }

    // Shows the tab of `route`, building it on its first visit.
    Q_INVOKABLE void selectRoute(const QString& route);

    // The view reports each tab root it built, so the shell can hand it out.
    Q_INVOKABLE void noteTabBuilt(int index, QQuickItem* root);
    QQuickItem* tabRoot(int index) const;
    int buildCount(int index) const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void initialRouteChanged();
    void indexChanged();
    void builtChanged();

private:
    void start();

    QString initialRoute_;
    bool started_ = false;
    int index_ = 0;
    QList<bool> built_ = QList<bool>(5, false);
    QList<int> buildCounts_ = QList<int>(5, 0);
    QList<QPointer<QQuickItem>> roots_ = QList<QPointer<QQuickItem>>(5);
};

// QML's door to DashboardShellState::of: DashboardShells.of(item).
class DashboardShells : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE casoru::DashboardShellState* of(QQuickItem* item) const { return DashboardShellState::of(item); }
};

}  // namespace casoru
