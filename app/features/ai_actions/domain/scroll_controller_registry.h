#pragma once
// Lets the assistant's "scroll" and "scroll_to" actions move whichever
// scrollable view is active, without knowing the screen. A screen offers a
// view (a Flickable or a ListView) and named places in it:
//
//   ListView { id: list }
//   AssistantScrollable { flickable: list; sections: ({"latest": 0}) }
//
// The view added last that is still on screen is the active one. Every
// movement is an ease-out cubic animation of 280 ms on the application
// clock; a second request restarts it towards the later target.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <memory>

namespace casoru {

class ClockTimer;
class Completion;

class ScrollControllerRegistry : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kDurationMs = 280;
    static constexpr qint64 kFrameMs = 16;

    static ScrollControllerRegistry& instance();
    explicit ScrollControllerRegistry(QObject* parent = nullptr);
    ~ScrollControllerRegistry() override;

    // A view added again moves to the end (most recent).
    void addController(QQuickItem* flickable);
    void removeController(QQuickItem* flickable);
    void setAnchor(const QString& key, qreal offset);
    void removeAnchor(const QString& key);

    // The most recently added view that is alive and shown in a window.
    QQuickItem* active() const;

    // "top", "bottom", "up" or "down"; amount "small", "large" or anything
    // else for a page. False when nothing can be moved.
    QCoro::Task<bool> scrollActive(QString direction, QString amount);
    // False without an active view or without that anchor.
    QCoro::Task<bool> scrollToAnchor(QString section);

    // The step along the view's axis for an amount: 0.33, 1.5, else 0.85 of
    // the viewport.
    static qreal stepFactor(const QString& amount);
    // The offset an animation shows at `elapsedMs` of its run.
    static qreal easedOffset(qreal from, qreal to, qint64 elapsedMs);

    bool animating() const;

private:
    struct Extent {
        qreal min = 0;
        qreal max = 0;
        qreal offset = 0;
        qreal viewport = 0;
    };
    static bool horizontal(const QQuickItem* flickable);
    static Extent extentOf(const QQuickItem* flickable);
    static void moveTo(QQuickItem* flickable, qreal offset);
    QCoro::Task<bool> animateTo(QQuickItem* flickable, qreal target);
    void tick();
    void endAnimation();

    QList<QPointer<QQuickItem>> controllers_;
    QHash<QString, qreal> anchors_;

    QPointer<QQuickItem> moving_;
    qreal from_ = 0;
    qreal to_ = 0;
    qint64 startedMs_ = 0;
    ClockTimer* timer_ = nullptr;
    std::shared_ptr<Completion> running_;
};

// A screen's offer of one of its views (and places in it) to the assistant,
// for as long as this object lives.
class AssistantScrollable : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* flickable READ flickable WRITE setFlickable NOTIFY flickableChanged)
    // Anchor key to offset in logical pixels.
    Q_PROPERTY(QVariantMap sections READ sections WRITE setSections NOTIFY sectionsChanged)
public:
    explicit AssistantScrollable(QObject* parent = nullptr);
    ~AssistantScrollable() override;

    QQuickItem* flickable() const { return flickable_.data(); }
    void setFlickable(QQuickItem* flickable);
    QVariantMap sections() const { return sections_; }
    void setSections(const QVariantMap& sections);

signals:
    void flickableChanged();
    void sectionsChanged();

private:
    void dropSections();
    QPointer<QQuickItem> flickable_;
    QVariantMap sections_;
};

}  // namespace casoru
