#pragma once
// The application's navigator: a stack of routes, each showing one screen.
// The logic lives here so tests can drive it without a window; the QML view
// (NavigatorView.qml) follows the stack through `model`.
//
// Names resolve through the resolver the start-up code installs (the route
// table: table, generator, fallback), so a push always opens a page.

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include "app/core/navigation/route_entry.h"

namespace casoru {

class Route : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("routes come from the navigator")
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QVariant arguments READ arguments CONSTANT)
    Q_PROPERTY(QString screen READ screen CONSTANT)
    Q_PROPERTY(QVariantMap screenArgs READ screenArgs CONSTANT)
    Q_PROPERTY(int fadeInMs READ fadeInMs CONSTANT)
    Q_PROPERTY(int fadeOutMs READ fadeOutMs CONSTANT)
    // Shown at once (the first page after the splash): what the page holds
    // is there at once too, without its entrance.
    Q_PROPERTY(bool instant READ instant CONSTANT)
    Q_PROPERTY(bool leaving READ leaving NOTIFY leavingChanged)

public:
    Route(RouteEntry request, QObject* parent);

    QString name() const { return request_.name; }
    bool hasName() const { return !request_.name.isEmpty(); }
    QVariant arguments() const { return request_.arguments; }
    QString screen() const { return request_.screen; }
    QVariantMap screenArgs() const { return request_.screenArgs; }
    int fadeInMs() const { return request_.fadeInMs(); }
    int fadeOutMs() const { return request_.fadeOutMs(); }
    bool instant() const { return request_.instant; }
    const RouteEntry& request() const { return request_; }
    bool leaving() const { return leaving_; }
    // What the logs call a route without a name.
    QString typeName() const;

signals:
    // The route left the navigator (popped, replaced or removed), with the pop result.
    void finished(const QVariant& result);
    void leavingChanged();

private:
    friend class NavigatorState;
    RouteEntry request_;
    bool leaving_ = false;
    bool finished_ = false;
};

class NavigatorObserver {
public:
    virtual ~NavigatorObserver() = default;
    virtual void didPush(Route* route, Route* previous) = 0;
    virtual void didPop(Route* route, Route* previous) = 0;
    virtual void didReplace(Route* newRoute, Route* oldRoute) = 0;
};

// The rows the view shows: the stack, plus routes still fading out.
class RouteStackModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { RouteRole = Qt::UserRole + 1, LeavingRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class NavigatorState;
    QList<Route*> rows_;
};

class NavigatorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the root screen owns the navigator")
    Q_PROPERTY(QAbstractItemModel* model READ model CONSTANT)
    Q_PROPERTY(int depth READ depth NOTIFY stackChanged)
    Q_PROPERTY(casoru::Route* top READ top NOTIFY stackChanged)
    // Set by the view: routes then stay in the model while they fade out.
    Q_PROPERTY(bool viewAttached READ viewAttached WRITE setViewAttached NOTIFY viewAttachedChanged)

public:
    using Resolver = std::function<RouteEntry(const QString& name, const QVariant& arguments)>;

    explicit NavigatorState(QObject* parent = nullptr);
    ~NavigatorState() override;

    // The application's one navigator (set by the root screen), or null.
    static NavigatorState* root();
    static void setRoot(NavigatorState* navigator);

    void setResolver(Resolver resolver);
    // The resolver every navigator starts with; start-up sets the route table.
    // Without one a name opens a page of that name with no screen of its own.
    static void setDefaultResolver(Resolver resolver);
    void addObserver(NavigatorObserver* observer);
    void removeObserver(NavigatorObserver* observer);

    Q_INVOKABLE casoru::Route* pushNamed(const QString& name, const QVariant& arguments = QVariant());
    // Opens the named page unless the page on top already is that route (a
    // second tap on the account avatar opens no second account page);
    // answers the route on top either way.
    Q_INVOKABLE casoru::Route* openNamed(const QString& name, const QVariant& arguments = QVariant());
    // Replaces the top route with the named one.
    Q_INVOKABLE casoru::Route* pushReplacementNamed(const QString& name, const QVariant& arguments = QVariant());
    // Replaces `old` (wherever it is in the stack) with the named route;
    // nothing when `old` is no longer in the stack.
    Q_INVOKABLE casoru::Route* replaceRoute(casoru::Route* old, const QString& name,
                                            const QVariant& arguments = QVariant());
    casoru::Route* replaceRoute(casoru::Route* old, RouteEntry request);
    // Replaces the top route with `request` (pushes it onto an empty stack).
    casoru::Route* pushReplacement(RouteEntry request);
    // What a name opens, through this navigator's resolver.
    RouteEntry resolve(const QString& name, const QVariant& arguments = QVariant()) const;
    // Removes every route, then pushes the named one (a cleared stack).
    Q_INVOKABLE casoru::Route* pushNamedAndRemoveAll(const QString& name, const QVariant& arguments = QVariant());
    // Pushes a page without a name, showing `screen`.
    Q_INVOKABLE casoru::Route* pushScreen(const QString& screen, const QVariantMap& screenArgs = QVariantMap());
    casoru::Route* push(RouteEntry request);
    // Pops the top route unless it is the only one; answers whether it did.
    Q_INVOKABLE bool pop(const QVariant& result = QVariant());
    Q_INVOKABLE bool canPop() const { return stack_.size() > 1; }
    // Pops until the top route has `name` (or only one route is left).
    Q_INVOKABLE void popUntil(const QString& name);

    int depth() const { return static_cast<int>(stack_.size()); }
    Route* top() const { return stack_.isEmpty() ? nullptr : stack_.last(); }
    const QList<Route*>& routes() const { return stack_; }
    QStringList routeNames() const;

    QAbstractItemModel* model() { return &model_; }
    bool viewAttached() const { return viewAttached_; }
    void setViewAttached(bool attached);
    // The view calls this when a route finished fading out.
    Q_INVOKABLE void release(casoru::Route* route);

signals:
    void stackChanged();
    void viewAttachedChanged();

private:
    Route* makeRoute(RouteEntry request);
    void appendRow(Route* route);
    void leave(Route* route, const QVariant& result);

    Resolver resolver_;
    QList<Route*> stack_;
    RouteStackModel model_;
    QList<NavigatorObserver*> observers_;
    bool viewAttached_ = false;
};

// How the logs print a route argument: null, a text as it is, maps as {k: v}.
QString describeRouteArgument(const QVariant& value);

}  // namespace casoru
