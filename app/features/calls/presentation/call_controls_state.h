#pragma once
// The logic of a call screen's controls (CallControlBar.qml and the sheets
// it and the self tile open): how each button looks for the engine's
// state, the audio output sheet's routes and sound mute, the More sheet's
// rows as they stand when it opens, and the flows behind them (voice
// isolation, screen sharing, remote control, reactions, the Effects sheet's
// photo). It keeps no call state: every control calls the engine, the
// background controller or the share and remote-control actions, and shows
// what they hold.
//
//   CallControlsState controls;                 // watches the registry's CallManager
//   controls.moreRows();                        // [{key: "share", title: "Share screen", ...}, ...]
//   controls.runMoreRow(QStringLiteral("micMode"));   // "Mic Mode: noise suppression off"
//   controls.sendReaction(QStringLiteral("👍"));      // plays, sends and counts it

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/features/calls/presentation/call_reaction_overlay.h"
#include "app/features/calls/presentation/screen_source_picker_state.h"

namespace casoru {

class CallManager;

class CallControlsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(casoru::CallReactionOverlayController* reactionController READ reactionController WRITE
                   setReactionController NOTIFY reactionControllerChanged)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY changed)
    Q_PROPERTY(bool isCameraOff READ isCameraOff NOTIFY changed)
    Q_PROPERTY(bool outputMuted READ outputMuted NOTIFY changed)
    Q_PROPERTY(bool speakerRoute READ speakerRoute NOTIFY changed)
    Q_PROPERTY(QString cameraIcon READ cameraIcon NOTIFY changed)
    Q_PROPERTY(bool cameraHighlighted READ cameraHighlighted NOTIFY changed)
    Q_PROPERTY(QString audioIcon READ audioIcon NOTIFY changed)
    Q_PROPERTY(bool audioHighlighted READ audioHighlighted NOTIFY changed)
    Q_PROPERTY(QString micIcon READ micIcon NOTIFY changed)
    Q_PROPERTY(bool micHighlighted READ micHighlighted NOTIFY changed)
    Q_PROPERTY(QStringList quickStickers READ quickStickers CONSTANT)
    // The app's screen source picker, which the share entries open.
    Q_PROPERTY(casoru::ScreenSourcePickerState* sourcePicker READ sourcePicker CONSTANT)
    Q_PROPERTY(QVariantList backgroundPresets READ backgroundPresets CONSTANT)
    Q_PROPERTY(bool photoPickBusy READ photoPickBusy NOTIFY changed)
    Q_PROPERTY(QVariantList audioRoutes READ audioRoutes NOTIFY changed)
public:
    // The Effects sheet's photo: at most this wide, re-encoded at this quality.
    static constexpr int kPhotoMaxWidth = 1280;
    static constexpr int kPhotoQuality = 85;
    static constexpr const char* kShareFailed = "Could not start screen sharing";
    ScreenSourcePickerState* sourcePicker() const;
    static constexpr const char* kPhotoFailed = "Could not pick a photo";

    explicit CallControlsState(QObject* parent = nullptr);
    ~CallControlsState() override;

    // The engine watched; by default the current registry's CallManager.
    void setEngine(CallManager* engine);

    // While the screen shows; flows that end after it has gone do nothing more.
    bool shown() const { return shown_; }
    void setShown(bool shown);
    CallReactionOverlayController* reactionController() const { return reactionController_; }
    void setReactionController(CallReactionOverlayController* controller);

    bool isMuted() const;
    bool isCameraOff() const;
    bool outputMuted() const;
    bool speakerRoute() const;
    QString cameraIcon() const;
    // The camera button is lit while the camera runs.
    bool cameraHighlighted() const { return !isCameraOff(); }
    QString audioIcon() const;
    bool audioHighlighted() const { return outputMuted() || speakerRoute(); }
    QString micIcon() const;
    bool micHighlighted() const { return isMuted(); }
    QStringList quickStickers() const;
    // {caption, asset, source} of each preset background, in order.
    QVariantList backgroundPresets() const;
    bool photoPickBusy() const { return photoPickBusy_; }

    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void toggleCamera();

    // The audio output sheet: {route, label, icon, current} per route.
    QVariantList audioRoutes() const;
    Q_INVOKABLE void setAudioRoute(int route);
    Q_INVOKABLE void toggleOutputMute();

    // The More sheet's rows for the state now, in order: {key, title,
    // subtitle, icon}; keys "share", "stopShare", "changeScreen",
    // "requestControl", "stopControl", "micMode".
    Q_INVOKABLE QVariantList moreRows() const;
    Q_INVOKABLE void runMoreRow(const QString& key);

    Q_INVOKABLE void toggleVoiceIsolation();
    QCoro::Task<> runToggleVoiceIsolation();
    // Starting a share, or changing the shared source while sharing.
    Q_INVOKABLE void pickAndShareScreen();
    QCoro::Task<> runPickAndShareScreen();
    // The own-sharing banner's "Stop" and the More sheet's stop row.
    Q_INVOKABLE void toggleScreenShare();
    QCoro::Task<> runToggleScreenShare();
    Q_INVOKABLE void requestRemoteControl();
    Q_INVOKABLE void stopRemoteControl();

    // Plays the sticker on the screen's overlay, ticks, sends it to the
    // call and counts it; nothing for an empty sticker or a gone screen.
    Q_INVOKABLE void sendReaction(const QString& sticker);
    // The sticker picker's rows: the 32 stickers and the most used ones.
    Q_INVOKABLE QStringList allStickers() const;
    Q_INVOKABLE QStringList recentStickers() const;
    // A picker cell's tap.
    Q_INVOKABLE void stickerTick() const;

    // The Effects sheet's "Photo": the picture library, scaled to 1280 px
    // wide, becomes the background.
    Q_INVOKABLE void pickBackgroundPhoto();
    QCoro::Task<> runPickBackgroundPhoto();

signals:
    void changed();
    void shownChanged();
    void reactionControllerChanged();

private:
    QCoro::Task<> startOrSwitchShare(bool switching, QString sourceId);
    static void showShareFailure(const std::exception_ptr& failure);

    QPointer<CallManager> engine_;
    QMetaObject::Connection engineWatch_;
    QPointer<CallReactionOverlayController> reactionController_;
    bool shown_ = true;
    bool photoPickBusy_ = false;
};

}  // namespace casoru
