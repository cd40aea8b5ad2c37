#pragma once
// What the shared page of a screen that is not built yet says: the title a
// user knows the screen by (its label in the bottom bar or the drawer, else
// words made from the screen's name), never the name of a class.
//
//   PlaceholderPageState { route: "/dashboard/cameras"; screen: "CamerasScreen" }   // title "Cameras"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class PlaceholderPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString route READ route WRITE setRoute NOTIFY changed)
    Q_PROPERTY(QString screen READ screen WRITE setScreen NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString message READ message CONSTANT)
public:
    explicit PlaceholderPageState(QObject* parent = nullptr);

    QString route() const { return route_; }
    void setRoute(const QString& route);
    QString screen() const { return screen_; }
    void setScreen(const QString& screen);
    QString title() const { return titleFor(route_, screen_); }
    static QString message();

    static QString titleFor(const QString& route, const QString& screen);

signals:
    void changed();

private:
    QString route_;
    QString screen_;
};

}  // namespace casoru
