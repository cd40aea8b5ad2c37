#pragma once
// The logic of WavechatCallView.qml, the full-screen view of a one-to-one
// call: what the status line says, which stream is large and which sits in
// the self tile, whether the connection banner and the quality pill show,
// the self tile's place (dragged, snapped to a side, tucked behind a peek
// handle, kept inside a resized window) and the auto-hide of the controls.
// It owns no call state: it watches the call engine of the current service
// registry and announces every change of it as one changed().
//
//   WavechatCallViewState st;                  // watches CallManager
//   st.layout(1280, 720, 0, 0);                // each layout of the view
//   st.statusLine();                           // "Connecting…", "00:07", …
//   st.dragSelf(-60, 0); st.settleSelf();      // a drag that tucks the tile

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "app/services/call_manager.h"

namespace casoru {

class ClockTimer;

class WavechatCallViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString peerName READ peerName WRITE setPeerName NOTIFY changed)
    Q_PROPERTY(QString peerAvatarUrl READ peerAvatarUrl WRITE setPeerAvatarUrl NOTIFY changed)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(bool showSelfMain READ showSelfMain NOTIFY changed)
    Q_PROPERTY(bool localHasVideo READ localHasVideo NOTIFY changed)
    Q_PROPERTY(bool remoteHasVideo READ remoteHasVideo NOTIFY changed)
    Q_PROPERTY(bool mainHasVideo READ mainHasVideo NOTIFY changed)
    Q_PROPERTY(bool pipHasVideo READ pipHasVideo NOTIFY changed)
    Q_PROPERTY(bool remoteVideoPaused READ remoteVideoPaused NOTIFY changed)
    Q_PROPERTY(bool isScreenSharing READ isScreenSharing NOTIFY changed)
    Q_PROPERTY(bool remoteScreenSharing READ remoteScreenSharing NOTIFY changed)
    Q_PROPERTY(QString qualityLabel READ qualityLabel NOTIFY changed)
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY changed)
    Q_PROPERTY(bool showQualityPill READ showQualityPill NOTIFY changed)
    Q_PROPERTY(bool showConnectionBanner READ showConnectionBanner NOTIFY changed)
    Q_PROPERTY(double cameraOpacity READ cameraOpacity NOTIFY changed)
    Q_PROPERTY(QString peerSharingText READ peerSharingText NOTIFY changed)
    Q_PROPERTY(QString avatarInitial READ avatarInitial NOTIFY changed)
    Q_PROPERTY(QString avatarPicture READ avatarPicture NOTIFY changed)
    Q_PROPERTY(bool showSelfLayers READ showSelfLayers NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool sideButtonsVisible READ sideButtonsVisible NOTIFY changed)
    Q_PROPERTY(bool selfPlaced READ selfPlaced NOTIFY changed)
    Q_PROPERTY(double selfLeft READ selfLeft NOTIFY changed)
    Q_PROPERTY(double selfTop READ selfTop NOTIFY changed)
    Q_PROPERTY(bool tucked READ tucked NOTIFY changed)
    Q_PROPERTY(bool tuckRight READ tuckRight NOTIFY changed)
    Q_PROPERTY(double peekTop READ peekTop NOTIFY changed)
    Q_PROPERTY(bool sideButtonsOnLeft READ sideButtonsOnLeft NOTIFY changed)
public:
    static constexpr double kTileWidth = 100;
    static constexpr double kTileHeight = 140;
    static constexpr double kMargin = 14;
    static constexpr double kFirstRightOffset = 114;  // width − 114: 14 px from the right edge
    static constexpr double kFirstBottomOffset = 130;
    static constexpr double kDragOverhang = 55;
    static constexpr double kDragEdge = 8;
    static constexpr double kTuckWithin = 30;
    static constexpr double kPeekWidth = 26;
    static constexpr double kPeekHeight = 64;
    static constexpr qint64 kControlsHideMs = 5000;
    static constexpr double kShareFocusOpacity = 0.28;

    struct Insets {
        double top = 0;
        double bottom = 0;
    };

    explicit WavechatCallViewState(QObject* parent = nullptr);
    ~WavechatCallViewState() override;

    // The engine watched; by default the current registry's CallManager.
    void setEngine(CallManager* engine);
    CallManager* engine() const { return engine_; }

    QString peerName() const { return peerName_; }
    void setPeerName(const QString& name);
    QString peerAvatarUrl() const { return peerAvatarUrl_; }
    void setPeerAvatarUrl(const QString& url);
    // While the host shows the view; the hide timer's expiry checks it.
    bool shown() const { return shown_; }
    void setShown(bool shown);

    // "mm:ss" with whole minutes (3,661 s reads 61:01).
    static QString timerText(int seconds);
    // The call's timer once it counts, else the engine's message, else
    // "Connecting…" outside a running call, else 00:00.
    static QString statusLineFor(CallPhase phase, int durationSeconds, const QString& statusMessage);
    QString statusLine() const;
    bool showSelfMain() const;
    bool localHasVideo() const;
    bool remoteHasVideo() const;
    bool mainHasVideo() const { return showSelfMain() ? localHasVideo() : remoteHasVideo(); }
    bool pipHasVideo() const { return showSelfMain() ? remoteHasVideo() : localHasVideo(); }
    bool remoteVideoPaused() const { return engine_ && engine_->remoteVideoPaused(); }
    bool isScreenSharing() const { return engine_ && engine_->isScreenSharing(); }
    bool remoteScreenSharing() const { return engine_ && engine_->remoteScreenSharing(); }
    // Only in a running call, and never "Unknown" or empty.
    QString qualityLabel() const;
    bool isReconnecting() const;
    bool showQualityPill() const { return !qualityLabel().isEmpty() && !isReconnecting(); }
    bool showConnectionBanner() const { return isReconnecting() || qualityLabel() == QLatin1String("Poor"); }
    // "success", "warning", "danger" or "muted": the design token of a label's dot.
    Q_INVOKABLE static QString qualityTone(const QString& label);
    // Cameras dim while either side shares a screen.
    static double shareFocusCameraOpacity(bool peerSharing, bool ownSharing);
    double cameraOpacity() const { return shareFocusCameraOpacity(remoteScreenSharing(), isScreenSharing()); }
    QString peerSharingText() const;
    // The first character of the trimmed name, upper-cased; "?" without a name.
    static QString initialOf(const QString& name);
    // The trimmed address when it is an https URL, else "" (the initial shows).
    static QString safePictureAddress(const QString& address);
    QString avatarInitial() const { return initialOf(peerName_); }
    QString avatarPicture() const { return safePictureAddress(peerAvatarUrl_); }
    bool showSelfLayers() const { return pipHasVideo() && !isScreenSharing(); }

    // --- the self tile ---
    // Left into 14 … max(14, width − 114), top into insets.top + 14 … the
    // lowest top that keeps 14 px above the bottom inset.
    static QPointF clampSelfPreview(QPointF position, Insets insets, QSizeF screen);
    // Each layout of the view: the first one places the tile, a new size
    // brings it back inside the margins.
    Q_INVOKABLE void layout(double width, double height, double insetTop = 0, double insetBottom = 0);
    // One move of a drag: up to 55 px of the tile may leave either side.
    Q_INVOKABLE void dragSelf(double dx, double dy);
    // The drag ended: near an edge the tile tucks, else it snaps to a side.
    Q_INVOKABLE void settleSelf();
    // The peek handle's tap: the tile returns on its tuck side.
    Q_INVOKABLE void untuck();
    // The tile's tap: the stored choice flips and the engine hears it.
    Q_INVOKABLE void toggleSelfFullscreen();
    bool selfPlaced() const { return position_.has_value(); }
    double selfLeft() const { return position_ ? position_->x() : 0; }
    double selfTop() const { return position_ ? position_->y() : 0; }
    bool tucked() const { return tucked_; }
    bool tuckRight() const { return tuckRight_; }
    double peekTop() const;
    // The side buttons face the middle of the screen.
    bool sideButtonsOnLeft() const { return selfLeft() + kTileWidth / 2 >= size_.width() / 2; }
    bool sideButtonsVisible() const
    {
        return controlsVisible_ && !showSelfMain() && !remoteScreenSharing() && !tucked_;
    }

    // --- the controls ---
    bool controlsVisible() const { return controlsVisible_; }
    Q_INVOKABLE void toggleControls();
    // The pointer moved or a key was pressed: the controls show (again) for
    // another 5 s.
    Q_INVOKABLE void showControls();
    // (Re)starts the 5 s hide; it hides the controls only in a running call
    // whose large view shows a picture: a voice call has none for them to clear.
    Q_INVOKABLE void scheduleControlsHide();
    Q_INVOKABLE void cancelControlsHide();
    bool hideScheduled() const;
    // The side button: a failure tells the user "Could not switch camera".
    Q_INVOKABLE void switchCamera();

signals:
    void changed();

private:
    static bool hasEnabledVideo(const std::shared_ptr<peer::MediaStream>& stream);
    void controlsHideDue();

    QPointer<CallManager> engine_;
    QMetaObject::Connection engineWatch_;
    QString peerName_;
    QString peerAvatarUrl_;
    bool shown_ = true;
    bool selfMain_ = false;
    std::optional<QPointF> position_;
    std::optional<QSizeF> lastSize_;
    QSizeF size_;
    Insets insets_;
    bool tucked_ = false;
    bool tuckRight_ = true;
    bool controlsVisible_ = true;
    ClockTimer* hideTimer_;
};

}  // namespace casoru
