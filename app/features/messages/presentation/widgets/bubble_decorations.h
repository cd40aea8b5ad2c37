#pragma once
// The rules behind the small controls around message bubbles: how bright
// each of the three typing dots is along its 900 ms cycle, and how far a
// bubble follows a swipe to reply (at most 88 px, toward the side it
// leaves, with one medium haptic tap each time it crosses the threshold
// and a reply when it is let go beyond it). The QML controls
// (TypingDots.qml, SwipeToReply.qml) only feed them time and drag deltas.
//
//   TypingDotsTimeline::dotOpacity(0.25, 1);   // 0.4583
//   SwipeToReplyTracker swipe;                 // isMine, threshold 64, enabled
//   swipe.dragUpdate(70); swipe.dragEnd();     // replied() once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace casoru::messages {

class TypingDotsTimeline : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int cycleMs READ cycleMs CONSTANT)
public:
    static constexpr int kCycleMs = 900;
    static constexpr int kDots = 3;

    using QObject::QObject;
    int cycleMs() const { return kCycleMs; }
    // Dot `index` (0..2) at animation value t in [0, 1): a third of a cycle
    // after the one before it, between 0.25 and 1.
    Q_INVOKABLE static double dotOpacity(double t, int index);
};

class SwipeToReplyTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isMine READ isMine WRITE setMine NOTIFY changed)
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold NOTIFY changed)
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY changed)
    Q_PROPERTY(double offset READ offset NOTIFY changed)
    Q_PROPERTY(bool crossed READ crossed NOTIFY changed)
    Q_PROPERTY(double shift READ shift NOTIFY changed)
    Q_PROPERTY(double badgeOpacity READ badgeOpacity NOTIFY changed)
public:
    static constexpr double kMaxOffset = 88;
    static constexpr double kDefaultThreshold = 64;

    using QObject::QObject;

    bool isMine() const { return mine_; }
    void setMine(bool mine);
    double threshold() const { return threshold_; }
    void setThreshold(double threshold);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);

    // How far the bubble has moved toward the side it leaves (0..88).
    double offset() const { return offset_; }
    bool crossed() const { return crossed_; }
    // The horizontal shift of the bubble: left for own bubbles.
    double shift() const { return offset_ * direction(); }
    double badgeOpacity() const;
    int direction() const { return mine_ ? -1 : 1; }

    // A horizontal drag step of dx pixels (positive to the right).
    Q_INVOKABLE void dragUpdate(double dx);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE void dragCancel();

signals:
    void changed();
    void replied();

private:
    bool mine_ = false;
    double threshold_ = kDefaultThreshold;
    bool enabled_ = true;
    double offset_ = 0;
    bool crossed_ = false;
};

}  // namespace casoru::messages
