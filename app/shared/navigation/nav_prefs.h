#pragma once
// The routes pinned to the bottom bar: one to four pinnable routes, none
// twice, kept in the preferences store in pin order.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace casoru {

class NavPrefs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList pinned READ pinned NOTIFY pinnedChanged)
public:
    static NavPrefs* create(QQmlEngine* engine, QJSEngine*);
    static inline const QString kKey = QStringLiteral("nav_bottom_bar_routes_v1");
    static constexpr int kMaxPins = 4;

    static NavPrefs& instance();
    // Made by the application's root (app/app_services.cpp). Not default-made:
    // QML would then make its own instead of asking create().
    explicit NavPrefs(QObject* parent) : QObject(parent) {}
    static QStringList defaultPins();

    // Reads the stored pins once per process; failures keep what is shown.
    static void load();
    static QStringList pinned() { return instance().pinned_; }
    static bool isPinned(const QString& route) { return instance().pinned_.contains(route); }
    // None when done or nothing had to change; otherwise the refusal for the user.
    static std::optional<QString> setPinned(const QString& route, bool pinned);
    // Moves the route at `from` to `to` (a position after the removal, clamped).
    static void reorder(int from, int to);

    // QML doors: the refusal text, empty when there is none.
    Q_INVOKABLE QString pin(const QString& route, bool pinned);
    Q_INVOKABLE void move(int from, int to) { reorder(from, to); }

    // A fresh process's state, without touching the store (tests).
    static void resetForTest();

signals:
    void pinnedChanged();

private:
    void publish(const QStringList& list);
    static void save(const QStringList& list);

    QStringList pinned_ = defaultPins();
    bool loaded_ = false;
};

}  // namespace casoru
