#pragma once
// The floating call window: a small window over every page that keeps a
// call on screen while the call console is not shown (the call minimised,
// or placed from another page). It can be dragged and snapped to a corner
// (remembered for the rest of the run), hidden at the left or right edge
// behind a 26 px handle, sized in three steps (long press or pinch), and
// tapped to go back to the call console.
//
// It draws the call's video only while it is the call's surface: its two
// renderers hold the engine's streams then and let them go as soon as the
// console shows the call, so one view at a time draws each stream.
//
//   FloatingCallPiPState { id: pip; areaWidth: area.width; areaHeight: area.height }
//   Item { visible: pip.shown; x: pip.x; y: pip.y; width: pip.width; height: pip.height }

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include "app/shared/widgets/calls/call_video_renderer.h"
#include "app/widgets/calls/pip_positioner.h"

namespace casoru {

class CallManager;

class FloatingCallPiPState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double areaWidth READ areaWidth WRITE setAreaWidth NOTIFY geometryChanged)
    Q_PROPERTY(double areaHeight READ areaHeight WRITE setAreaHeight NOTIFY geometryChanged)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(double x READ x NOTIFY geometryChanged)
    Q_PROPERTY(double y READ y NOTIFY geometryChanged)
    Q_PROPERTY(double width READ width NOTIFY geometryChanged)
    Q_PROPERTY(double height READ height NOTIFY geometryChanged)
    Q_PROPERTY(double radius READ radius NOTIFY geometryChanged)
    Q_PROPERTY(int tier READ tier NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    // 0 none, 1 left, 2 right.
    Q_PROPERTY(int hiddenEdge READ hiddenEdgeIndex NOTIFY changed)
    Q_PROPERTY(casoru::CallVideoRenderer* mainRenderer READ mainRenderer NOTIFY changed)
    Q_PROPERTY(casoru::CallVideoRenderer* thumbnailRenderer READ thumbnailRenderer NOTIFY changed)
    Q_PROPERTY(bool mainShown READ mainShown NOTIFY changed)
    Q_PROPERTY(bool mainMirrored READ localIsMain NOTIFY changed)
    Q_PROPERTY(bool mainFitContain READ mainFitContain NOTIFY changed)
    Q_PROPERTY(bool thumbnailShown READ thumbnailShown NOTIFY changed)
    Q_PROPERTY(double thumbnailWidth READ thumbnailWidth NOTIFY geometryChanged)
public:
    explicit FloatingCallPiPState(QObject* parent = nullptr);
    ~FloatingCallPiPState() override;

    double areaWidth() const { return area_.width(); }
    double areaHeight() const { return area_.height(); }
    void setAreaWidth(double w);
    void setAreaHeight(double h);

    bool shown() const;
    // The window's offset in the movement area and its size.
    QPointF offset() const;
    QSizeF size() const;
    double x() const { return offset().x(); }
    double y() const { return offset().y(); }
    double width() const { return size().width(); }
    double height() const { return size().height(); }
    double radius() const;
    int tier() const { return tier_; }
    bool dragging() const { return dragging_; }
    PipEdge hiddenEdge() const { return hiddenEdge_; }
    int hiddenEdgeIndex() const { return int(hiddenEdge_); }

    CallVideoRenderer* remoteRenderer() const { return remote_; }
    CallVideoRenderer* localRenderer() const { return local_; }
    CallVideoRenderer* mainRenderer() const;
    CallVideoRenderer* thumbnailRenderer() const;
    bool remoteLive() const;
    bool localLive() const;
    bool localIsMain() const;
    bool mainShown() const;
    bool mainFitContain() const;
    bool thumbnailShown() const;
    double thumbnailWidth() const;
    // The window is where the call's video is drawn now.
    bool isSurface() const;

    // Gestures on the window.
    Q_INVOKABLE void tap();
    Q_INVOKABLE void longPress();
    Q_INVOKABLE void gestureStart();
    Q_INVOKABLE void dragBy(double dx, double dy);
    Q_INVOKABLE void pinch(double scale);
    Q_INVOKABLE void gestureEnd();
    // A tap on the handle of a hidden window.
    Q_INVOKABLE void tapHandle();

    // The corner every call's window opens in until the application exits.
    static PipCorner sessionCorner();

signals:
    // What the window shows; its place and size.
    void changed();
    void geometryChanged();

private:
    void handleChange();
    void syncRenderers();
    void watchRemoteSink();
    void readRemoteFrameSize();
    QSizeF remoteFrameSize() const;

    QPointer<CallManager> engine_;
    CallVideoRenderer* remote_ = nullptr;
    CallVideoRenderer* local_ = nullptr;
    QPointer<QVideoSink> remoteSink_;
    QSizeF remoteFrame_;
    QSizeF area_;
    int tier_ = 0;
    bool dragging_ = false;
    bool pinching_ = false;
    double pinchBase_ = 0;
    QPointF dragPosition_;
    PipEdge hiddenEdge_ = PipEdge::none;
    double hiddenTop_ = 0;
    bool callActive_ = false;
};

}  // namespace casoru
