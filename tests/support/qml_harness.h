#pragma once
// Loads QML the way the application does (its modules, the design
// system's `ko`, style and fonts) into a window on the offscreen platform,
// so tests can drive controls and grab screenshots.
//
//   QmlHarness h;
//   QQuickItem* page = h.show("import Casoru.Ui\nCasoruButton { label: \"Go\" }", {300, 80});
//   h.saveScreenshot("button");   // <build>/screenshots/button.png

#include <QByteArray>
#include <QImage>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <memory>

namespace casoru::testing {

class QmlHarness {
public:
    QmlHarness();
    ~QmlHarness();

    QQmlEngine& engine() { return *engine_; }
    QQuickWindow& window() { return *window_; }

    // Creates an object from QML text; fails the current test (and answers
    // null) when the text does not load.
    QObject* create(const QByteArray& qml);
    // Creates an item, puts it into the window at the given size and shows
    // the window.
    QQuickItem* show(const QByteArray& qml, QSize size);
    // Renders the window now.
    QImage grab();
    // Saves a screenshot under <build>/screenshots and answers its path.
    QString saveScreenshot(const QString& name);
    // Runs queued events and renders, so positioners and layouts settle;
    // never waits on the wall clock.
    void settle();
    // A real click at the centre of `item`, then settle().
    void tap(QQuickItem* item);
    // Focuses `field` (when given), types `text` key by key, then settle().
    void type(QQuickItem* field, const QString& text);

    // The first item under `root` (depth first) whose objectName is `name`.
    static QQuickItem* find(QQuickItem* root, const QString& name);

private:
    std::unique_ptr<QQmlEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;
    QObject* root_ = nullptr;
};

}  // namespace casoru::testing
