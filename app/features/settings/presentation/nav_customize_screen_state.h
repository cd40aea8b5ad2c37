#pragma once
// The logic of NavCustomizeScreen.qml: which routes sit on the bottom bar
// and in which order. Everything lives in NavPrefs; this follows its list
// (and the company flag) and hands the user's flips and drags to it. A
// refused flip leaves the list as it was and shows NavPrefs' reason.
//
//   NavCustomizeScreenState { id: st }
//   st.toggle("/dashboard/reports", true)   // "" when done, else the notice shown
//   st.move(1, 0)                           // the second pinned route first

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/shared/navigation/nav_registry.h"

namespace casoru {

class NavCustomizeScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList pinned READ pinned NOTIFY changed)
    Q_PROPERTY(bool hasCompany READ hasCompany NOTIFY changed)
    Q_PROPERTY(QString barTitle READ barTitle NOTIFY changed)
    // [{route, title, subtitle, icon, pinned}] in catalogue order.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    // [{route, label, position}] in bottom-bar order; empty below two pins.
    Q_PROPERTY(QVariantList order READ order NOTIFY changed)
public:
    explicit NavCustomizeScreenState(QObject* parent = nullptr);

    QStringList pinned() const;
    bool hasCompany() const;
    QString barTitle() const;
    QVariantList items() const;
    QVariantList order() const;

    Q_INVOKABLE QString toggle(const QString& route, bool pinned);
    // `to` is where the row stands once dropped.
    Q_INVOKABLE void move(int from, int to);

    // The company item for the configuration route of a company user; else
    // the pinnable item; else Home.
    static NavItem resolveItem(const QString& route, bool hasCompany);
    // The picture of a route's row.
    static QString iconFor(const QString& route);

signals:
    void changed();
};

}  // namespace casoru
