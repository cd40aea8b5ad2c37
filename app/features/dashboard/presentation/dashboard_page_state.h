#pragma once
// What the dashboard page shows of DashboardScreenState, worked out on
// every change of the state: the page's form (the unframed spinner or the
// framed page), the greeting, the header's summary, the four stat cards,
// whether the company view shows and what it shows, and the cameras.
//
//   DashboardPageState { id: page; dashboard: st }
//   Text { text: page.summary }      // "5 devices · 2/6 sockets on"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/core/clock.h"
#include "app/features/dashboard/presentation/dashboard_screen_state.h"

namespace casoru {

class DashboardPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(casoru::DashboardScreenState* dashboard READ dashboard WRITE setDashboard NOTIFY changed)
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY changed)
    Q_PROPERTY(bool hasDevices READ hasDevices NOTIFY changed)
    Q_PROPERTY(bool showError READ showError NOTIFY changed)
    Q_PROPERTY(bool showCompany READ showCompany NOTIFY changed)
    Q_PROPERTY(QVariantMap company READ company NOTIFY changed)
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString initials READ initials NOTIFY changed)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(bool showLivePill READ showLivePill NOTIFY changed)
    Q_PROPERTY(QString banner READ banner NOTIFY changed)
    Q_PROPERTY(QVariantList statCards READ statCards NOTIFY changed)
    Q_PROPERTY(QVariantList cameras READ cameras NOTIFY changed)
public:
    explicit DashboardPageState(QObject* parent = nullptr);

    DashboardScreenState* dashboard() const { return dashboard_; }
    void setDashboard(DashboardScreenState* state);

    // At least one plug, infrared device or temperature sensor known.
    bool knownCore() const;
    bool hasDevices() const;
    bool showSpinner() const;
    bool showError() const;
    int socketTotal() const;
    int socketsOn() const;
    int activeCount() const;
    std::optional<double> averageTemperature() const;
    bool showCompany() const;
    QVariantMap company() const;
    QString greeting() const { return greetingAt(Clock::instance().now().toLocalTime()); }
    QString displayName() const;
    QString initials() const { return initialsOf(displayName()); }
    QString summary() const;
    // The header's status pill: shown unless the connection mode is offline.
    bool showLivePill() const;
    // The local-mode banner: "localOnly", "offline" or "" (none).
    QString banner() const;
    // The four cards in order: {icon, label, value, suffix, delta, pill, pillOnline}.
    QVariantList statCards() const;
    // {id, name, isAlive} in the state's order.
    QVariantList cameras() const;

    static QString greetingAt(const QDateTime& localTime);
    // The trimmed name, or "there" when blank.
    static QString nameOf(const std::optional<QString>& userName);
    // The first letters of the first two words, upper-cased; none for "there".
    static QString initialsOf(const QString& name);
    static QString summaryOf(int deviceCount, int socketsOn, int socketTotal, bool anyPlugAlive);
    Q_INVOKABLE static int statCardsPerRow(qreal width);
    // Width ÷ 300 rounded down, kept within 1 to 4.
    Q_INVOKABLE static int cameraTilesPerRow(qreal width);
    // The width of each of `perRow` items with 12 between them.
    Q_INVOKABLE static qreal itemWidth(qreal width, int perRow);

signals:
    void changed();

private:
    QPointer<DashboardScreenState> dashboard_;
    QMetaObject::Connection link_;
};

}  // namespace casoru
