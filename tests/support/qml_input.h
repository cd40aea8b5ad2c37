#pragma once
// Real mouse and key events for QML tests, sent to the window the way a
// person's input arrives, so a control's own press handling (and whatever
// lies beneath it) takes part.
//
//   casoru::testing::tapItem(window, QmlHarness::find(page, "saveButton"));
//   casoru::testing::typeText(window, field, "a@b");

#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

namespace casoru::testing {

// The centre of `item` in its window's coordinates.
QPoint centreOf(const QQuickItem* item);

// A left click at the centre of `item`; fails the current test when the item
// is missing.
void tapItem(QQuickWindow* window, QQuickItem* item);

// Scrolls the nearest list around `item` (a Flickable) so that the item
// stands in the list's upper part, as far as the list can go; a list that
// does not scroll, or no list, is left alone.
void scrollIntoView(QQuickItem* item);

// Gives `field` the focus (when one is given) and types `text` key by key.
void typeText(QQuickWindow* window, QQuickItem* field, const QString& text);

}  // namespace casoru::testing
