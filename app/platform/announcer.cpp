/*
 * Puts the text into the accessible name of an invisible QML item and raises accessibility events
 * on it. announce() picks a window, reuses or builds the item there, and gives up quietly if any
 * of this fails.
 */
#include "app/platform/announcer.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace casoru {

namespace {

QQuickWindow* targetWindow()
{
    if (auto* focused = qobject_cast<QQuickWindow*>(QGuiApplication::focusWindow()))
        return focused;
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && quick->isVisible())
            return quick;
    }
    return nullptr;
}

}  // namespace

AccessibleAnnouncer::AccessibleAnnouncer() = default;

AccessibleAnnouncer::~AccessibleAnnouncer()
{
    // setParentItem sets only the visual parent, so the item is not owned by its window and is
    // deleted here. If it is already gone the pointer is null and nothing happens.
    delete live_.data();
}

void AccessibleAnnouncer::announce(const QString& text)
{
    // Stored before the checks, so last() is right even when no assistive technology is active.
    last_ = text;
    if (!QAccessible::isActive())
        return;
    QQuickWindow* window = targetWindow();
    if (!window)
        return;
    // A destroyed item, or one in another window, is replaced by a new one.
    if (!live_ || live_->window() != window) {
        delete live_.data();
        QQmlEngine* engine = qmlEngine(window->contentItem());
        if (!engine && !window->contentItem()->childItems().isEmpty())
            engine = qmlEngine(window->contentItem()->childItems().first());
        if (!engine)
            return;
        QQmlComponent component(engine);
        component.setData("import QtQuick\nItem { property string announcement; width: 1; height: 1; opacity: 0;"
                          " Accessible.role: Accessible.AlertMessage; Accessible.name: announcement }",
                          QUrl());
        live_ = qobject_cast<QQuickItem*>(component.create());
        if (!live_)
            return;
        live_->setParentItem(window->contentItem());
    }
    // The name must change before the events, because a listener reads it in response to them.
    live_->setProperty("announcement", text);
    QAccessibleEvent renamed(live_.data(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    QAccessibleEvent alert(live_.data(), QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace casoru
