#pragma once
// The big stickers that float up a call screen: the overlay's list of live
// reactions (CallReactionOverlay.qml draws each one and animates it) and the
// controller through which the screen plays its own picks. The overlay
// spawns every sticker the engine receives; each lives 2.6 s on the clock and
// is dropped from the list the moment it is done.
//
//   CallReactionOverlayController controller;      // the screen keeps one
//   CallReactionOverlayState overlay;              // the overlay's state
//   overlay.setController(&controller);            // attaches
//   controller.play(QStringLiteral("👍"));         // one live reaction

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace casoru {

class CallManager;
class CallReactionOverlayState;
class ClockTimer;
struct CallReaction;

class CallReactionOverlayController : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit CallReactionOverlayController(QObject* parent = nullptr);
    // Shows the sticker on the attached overlay; nothing without one.
    Q_INVOKABLE void play(const QString& sticker);
    CallReactionOverlayState* overlay() const { return overlay_; }

private:
    friend class CallReactionOverlayState;
    QPointer<CallReactionOverlayState> overlay_;
};

class CallReactionOverlayState : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        casoru::CallReactionOverlayController* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    static constexpr qint64 kLifeMs = 2600;
    static constexpr double kFontSize = 96;
    enum Role { ReactionIdRole = Qt::UserRole + 1, StickerRole, XFractionRole, KeyRole };

    explicit CallReactionOverlayState(QObject* parent = nullptr);
    ~CallReactionOverlayState() override;

    // The engine whose received stickers spawn; by default the current
    // registry's CallManager.
    void setEngine(CallManager* engine);

    CallReactionOverlayController* controller() const { return controller_; }
    // Detaches from the old controller (when it still points here) and
    // attaches to the new one.
    void setController(CallReactionOverlayController* controller);
    // While the overlay is on screen; stickers spawn only then.
    bool shown() const { return shown_; }
    void setShown(bool shown);

    // A live reaction for a sticker that fits (not empty, at most 16
    // grapheme clusters); anything else shows nothing.
    void spawn(const QString& sticker);
    int count() const { return int(live_.size()); }
    // The live reactions' horizontal places, in list order (tests).
    std::vector<double> xFractions() const;

    // Where a reaction of life t (0..1) is drawn on a width × height screen.
    Q_INVOKABLE static double scaleAt(double t);
    Q_INVOKABLE static double opacityAt(double t);
    Q_INVOKABLE static double fontSizeAt(double t);
    Q_INVOKABLE static double leftAt(double t, double width, double xFraction);
    // The distance of the sticker's bottom edge above the screen's bottom.
    Q_INVOKABLE static double bottomAt(double t, double height);
    // The place of the reaction made when the process-wide counter reached n.
    static double xFractionFor(quint64 counterAfter);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void controllerChanged();
    void shownChanged();
    void countChanged();

private:
    struct Live {
        quint64 id;
        QString sticker;
        double xFraction;
        bool done = false;
        ClockTimer* timer = nullptr;
    };
    void finished(quint64 id);
    void onReaction(const CallReaction& reaction);

    QPointer<CallReactionOverlayController> controller_;
    QPointer<CallManager> engine_;
    QMetaObject::Connection engineWatch_;
    bool shown_ = true;
    std::vector<Live> live_;
};

}  // namespace casoru
