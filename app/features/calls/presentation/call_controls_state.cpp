/*
 * Backs the controls of a running call: it turns engine, audio-router and remote-control state
 * into icons, labels and row maps for QML, and carries the user's actions back to those services.
 * The getters work out their answer on each call, and changed, forwarded from the engine and the
 * remote-control service, tells views to read them again. Actions that wait run as coroutines
 * started through spawnGuarded. Those that open a picker can outlast this object, so they hold a
 * QPointer to it and test that before touching members again.
 */
#include "app/features/calls/presentation/call_controls_state.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QVariantMap>

#include <exception>
#include <optional>

#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/features/calls/data/sticker_usage_store.h"
#include "app/features/calls/domain/call_screen_share_actions.h"
#include "app/features/calls/domain/call_stickers.h"
#include "app/features/calls/presentation/call_background_controller.h"
#include "app/features/calls/presentation/call_reaction_overlay.h"
#include "app/observability/message_service.h"
#include "app/platform/app_paths.h"
#include "app/platform/atomic_file.h"
#include "app/platform/haptics.h"
#include "app/platform/image_picker.h"
#include "app/services/call_manager.h"
#include "app/services/calls/call_audio_router.h"
#include "app/services/calls/remote_control_service.h"

namespace casoru {
namespace {

constexpr const char* kControlsMicIcon = "assets/icons/mic.svg";
constexpr const char* kControlsMicOffIcon = "assets/icons/ui/mic_off.svg";
constexpr const char* kControlsMicFilledIcon = "assets/icons/ui/mic_filled.svg";
constexpr const char* kControlsCameraIcon = "assets/icons/ui/videocam.svg";
constexpr const char* kControlsCameraOffIcon = "assets/icons/ui/videocam_off.svg";
constexpr const char* kControlsSoundOffIcon = "assets/icons/ui/volume_off.svg";
constexpr const char* kControlsPhoneIcon = "assets/icons/call.svg";
constexpr const char* kControlsSpeakerIcon = "assets/icons/ui/volume_up.svg";

// Looked up on each use rather than kept, so it follows whichever registry is current.
CallScreenShareActions& controlsShareActions()
{
    return ServiceRegistry::current().get<CallScreenShareActions>();
}

CallRemoteControlActions& controlsRemoteActions()
{
    return ServiceRegistry::current().get<CallRemoteControlActions>();
}

// The key comes back through runMoreRow when the row is tapped, so a new key needs a branch there
// too.
QVariantMap controlsRow(const char* key, const QString& title, const QString& subtitle, const char* icon)
{
    return {{QStringLiteral("key"), QString::fromLatin1(key)},
            {QStringLiteral("title"), title},
            {QStringLiteral("subtitle"), subtitle},
            {QStringLiteral("icon"), QString::fromLatin1(icon)}};
}

// Any route other than the speaker gets the phone icon, and controlsRouteLabel draws the same
// line.
QString controlsRouteIcon(AudioRoute route)
{
    return QString::fromLatin1(route == AudioRoute::speaker ? kControlsSpeakerIcon : kControlsPhoneIcon);
}

QString controlsRouteLabel(AudioRoute route)
{
    return route == AudioRoute::speaker ? QStringLiteral("Speaker") : QStringLiteral("Phone");
}

}  // namespace

CallControlsState::CallControlsState(QObject* parent) : QObject(parent)
{
    // Without a registry the object still works, with no engine: the getters fall back to their
    // no-engine answers and the engine actions do nothing.
    if (ServiceRegistry* registry = ServiceRegistry::currentOrNull()) {
        setEngine(registry->tryGet<CallManager>());
        // The More sheet's remote-control row follows the peer's answer.
        if (RemoteControlService* remote = registry->tryGet<RemoteControlService>())
            connect(remote, &RemoteControlService::changed, this, &CallControlsState::changed);
    }
}

CallControlsState::~CallControlsState()
{
    QObject::disconnect(engineWatch_);
}

void CallControlsState::setEngine(CallManager* engine)
{
    // The old watch is dropped before the new one is made. Otherwise a replaced engine would still
    // trigger redraws, and setting the same engine twice would emit changed twice per event.
    QObject::disconnect(engineWatch_);
    engine_ = engine;
    if (engine_)
        engineWatch_ = connect(engine_, &CallManager::changed, this, &CallControlsState::changed);
    // Emitted for a null engine too, so that views drop what they showed for the previous one.
    emit changed();
}

void CallControlsState::setShown(bool shown)
{
    if (shown == shown_)
        return;
    shown_ = shown;
    emit shownChanged();
}

void CallControlsState::setReactionController(CallReactionOverlayController* controller)
{
    if (controller == reactionController_)
        return;
    reactionController_ = controller;
    emit reactionControllerChanged();
}

bool CallControlsState::isMuted() const
{
    return engine_ && engine_->isMuted();
}

bool CallControlsState::isCameraOff() const
{
    // No engine reads as camera off, while isMuted reads as not muted without one. cameraIcon and
    // micIcon follow from these two answers.
    return !engine_ || engine_->isCameraOff();
}

bool CallControlsState::outputMuted() const
{
    return CallAudioRouter::outputMuted();
}

bool CallControlsState::speakerRoute() const
{
    return CallAudioRouter::current() == AudioRoute::speaker;
}

QString CallControlsState::cameraIcon() const
{
    return QString::fromLatin1(isCameraOff() ? kControlsCameraOffIcon : kControlsCameraIcon);
}

QString CallControlsState::audioIcon() const
{
    // Muted output wins over the route: muted on the speaker shows the sound-off icon, not the
    // speaker.
    if (outputMuted())
        return QString::fromLatin1(kControlsSoundOffIcon);
    return controlsRouteIcon(CallAudioRouter::current());
}

QString CallControlsState::micIcon() const
{
    return QString::fromLatin1(isMuted() ? kControlsMicOffIcon : kControlsMicIcon);
}

QStringList CallControlsState::quickStickers() const
{
    return quickCallStickers();
}

// Each entry carries the picture in two forms: "asset" is the short path that
// CallBackgroundController::setImage accepts, and "source" is the URL to load it from, such as
// "qrc:/assets/call_backgrounds/aurora.jpg".
QVariantList CallControlsState::backgroundPresets() const
{
    static const std::pair<const char*, const char*> presets[] = {
        {"Aurora", "assets/call_backgrounds/aurora.jpg"},
        {"Studio", "assets/call_backgrounds/studio.jpg"},
        {"Office", "assets/call_backgrounds/office.jpg"},
        {"Beach", "assets/call_backgrounds/beach.jpg"},
    };
    QVariantList out;
    for (const auto& [caption, asset] : presets)
        out << QVariantMap{{QStringLiteral("caption"), QString::fromLatin1(caption)},
                           {QStringLiteral("asset"), QString::fromLatin1(asset)},
                           {QStringLiteral("source"), CallBackgroundController::sourceOf(QString::fromLatin1(asset))}};
    return out;
}

void CallControlsState::toggleMute()
{
    if (engine_)
        engine_->toggleMute();
}

void CallControlsState::toggleCamera()
{
    QPointer<CallManager> engine = engine_;
    if (!engine)
        return;
    // A failure is the engine's to report; the button redraws from its state.
    spawnGuarded(engine->toggleCamera(), QStringLiteral("calls.toggleCamera"));
}

QVariantList CallControlsState::audioRoutes() const
{
    QVariantList out;
    // Read once before the loop, so all entries are compared with the same route.
    const AudioRoute current = CallAudioRouter::current();
    for (const AudioRoute route : CallAudioRouter::availableRoutes())
        out << QVariantMap{{QStringLiteral("route"), int(route)},
                           {QStringLiteral("label"), controlsRouteLabel(route)},
                           {QStringLiteral("icon"), controlsRouteIcon(route)},
                           {QStringLiteral("current"), route == current}};
    return out;
}

void CallControlsState::setAudioRoute(int route)
{
    // The number arrives as a plain int, so it is held to the two known routes before the cast to
    // AudioRoute.
    if (!engine_ || (route != int(AudioRoute::earpiece) && route != int(AudioRoute::speaker)))
        return;
    engine_->setAudioRoute(AudioRoute(route));
}

void CallControlsState::toggleOutputMute()
{
    if (engine_)
        engine_->toggleOutputMute();
}

// Builds the rows afresh from the present state, in display order: screen share, remote control if
// it applies, then mic mode. That makes two rows at least and four at most, the four being a
// running share plus a control row.
QVariantList CallControlsState::moreRows() const
{
    QVariantList rows;
    const bool sharing = engine_ && engine_->isScreenSharing();
    if (sharing) {
        rows << controlsRow("stopShare", QStringLiteral("Stop sharing screen"), QString(),
                            "assets/icons/ui/stop_screen_share.svg");
        rows << controlsRow("changeScreen", QStringLiteral("Change screen"),
                            QStringLiteral("Switch to a different screen or window"), "assets/icons/ui/swap.svg");
    } else {
        rows << controlsRow("share", QStringLiteral("Share screen"), QStringLiteral("Choose a screen or window"),
                            "assets/icons/ui/screen_share.svg");
    }
    // Tested before the request conditions, so the way to release control stays in the list even
    // when the peer's screen share is no longer reported.
    if (controlsRemoteActions().isControlling()) {
        rows << controlsRow("stopControl", QStringLiteral("Stop remote control"),
                            QStringLiteral("Release control of their screen"), "assets/icons/ui/pan_tool.svg");
    } else if (engine_ && !engine_->inGroupCall() && engine_->remoteScreenSharing() && engine_->activePeerId() &&
               !engine_->activePeerId()->isEmpty()) {
        // Control is only ever asked for over the one peer's shared screen;
        // a group has no single screen to take over.
        rows << controlsRow("requestControl", QStringLiteral("Request remote control"),
                            QStringLiteral("Ask to control their screen"), "assets/icons/ui/mouse.svg");
    }
    const bool isolation = engine_ && engine_->voiceIsolation();
    rows << controlsRow("micMode", QStringLiteral("Mic Mode"),
                        isolation ? QStringLiteral("Voice Isolation · on") : QStringLiteral("Voice Isolation · off"),
                        isolation ? kControlsMicFilledIcon : kControlsMicIcon);
    return rows;
}

// "share" and "changeScreen" take the same path, because runPickAndShareScreen asks the engine
// whether to start or to switch. An unknown key does nothing.
void CallControlsState::runMoreRow(const QString& key)
{
    if (key == QLatin1String("share") || key == QLatin1String("changeScreen"))
        pickAndShareScreen();
    else if (key == QLatin1String("stopShare"))
        toggleScreenShare();
    else if (key == QLatin1String("requestControl"))
        requestRemoteControl();
    else if (key == QLatin1String("stopControl"))
        stopRemoteControl();
    else if (key == QLatin1String("micMode"))
        toggleVoiceIsolation();
}

void CallControlsState::toggleVoiceIsolation()
{
    spawnGuarded(runToggleVoiceIsolation(), QStringLiteral("calls.voiceIsolation"));
}

QCoro::Task<> CallControlsState::runToggleVoiceIsolation()
{
    if (!engine_)
        co_return;
    // The message below reports what the engine answered, not what was asked of it, so the two may
    // differ.
    const bool on = engine_->setVoiceIsolation(!engine_->voiceIsolation());
    // The setting has already been changed here; hidden controls only skip the message.
    if (!shown_)
        co_return;
    MessageService::show(on ? QStringLiteral("Mic Mode: noise suppression on")
                            : QStringLiteral("Mic Mode: noise suppression off"));
}

// Rethrows the stored exception to sort it by type. Only ScreenShareFailure carries a sentence
// meant for the user; a blank one, and any other exception, gives the general text, so internal
// error details do not reach the screen.
void CallControlsState::showShareFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ScreenShareFailure& platform) {
        const QString text = platform.message().trimmed();
        MessageService::show(text.isEmpty() ? QString::fromLatin1(kShareFailed) : text);
    } catch (...) {
        MessageService::show(QString::fromLatin1(kShareFailed));
    }
}

// Null when there is no registry or it holds no picker state, so callers have to test the result.
ScreenSourcePickerState* CallControlsState::sourcePicker() const
{
    ServiceRegistry* registry = ServiceRegistry::currentOrNull();
    return registry ? registry->tryGet<ScreenSourcePickerState>() : nullptr;
}

void CallControlsState::pickAndShareScreen()
{
    spawnGuarded(runPickAndShareScreen(), QStringLiteral("calls.pickAndShare"));
}

QCoro::Task<> CallControlsState::runPickAndShareScreen()
{
    QPointer<CallControlsState> self(this);
    CallScreenShareActions& share = controlsShareActions();
    // Asked before the picker opens. With the default actions the flow ends here, with the refusal
    // text on screen.
    if (!share.canShareScreen()) {
        MessageService::show(share.refusal());
        co_return;
    }
    const bool sharing = engine_ && engine_->isScreenSharing();
    const QString title = sharing ? QStringLiteral("Switch screen") : QStringLiteral("Choose what to share");
    const std::optional<QString> chosen = co_await share.chooseSource(share.screenSourceId(), title);
    // self is tested first because shown_ belongs to an object that may be gone by now. A closed
    // control bar or a cancelled picker ends the flow without a message.
    if (!self || !self->shown_ || !chosen)
        co_return;
    // Asked again because a share can start or end while the picker is open. If the title said
    // "Switch screen" but the share has ended since, this starts a new one.
    const bool switching = self->engine_ && self->engine_->isScreenSharing();
    co_await self->startOrSwitchShare(switching, *chosen);
}

// The source id is taken by value because the coroutine can still need it after the caller's
// string is gone. Failures are caught here and shown to the user, so they do not travel on to the
// caller.
QCoro::Task<> CallControlsState::startOrSwitchShare(bool switching, QString sourceId)
{
    CallScreenShareActions& share = controlsShareActions();
    std::exception_ptr failure;
    try {
        if (switching)
            co_await share.switchScreenSource(sourceId);
        else
            co_await share.startScreenShare(sourceId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showShareFailure(failure);
}

void CallControlsState::toggleScreenShare()
{
    spawnGuarded(runToggleScreenShare(), QStringLiteral("calls.toggleScreenShare"));
}

QCoro::Task<> CallControlsState::runToggleScreenShare()
{
    CallScreenShareActions& share = controlsShareActions();
    if (!share.canShareScreen()) {
        MessageService::show(share.refusal());
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await share.toggleScreenShare();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showShareFailure(failure);
}

void CallControlsState::requestRemoteControl()
{
    // The state may have changed since the row was drawn, so the peer and its shared screen are
    // checked again before anything is asked.
    if (!engine_ || !engine_->activePeerId() || engine_->activePeerId()->isEmpty() || !engine_->remoteScreenSharing())
        return;
    const QString peer = *engine_->activePeerId();
    spawnGuarded(
        [peer]() -> QCoro::Task<> {
            const bool asked = co_await controlsRemoteActions().requestControl(peer);
            // False stands for a control that is not available here, not for a peer that declined.
            // The peer's answer shows up through the service, whose changed signal refreshes the
            // rows.
            if (!asked)
                MessageService::show(QString::fromLatin1(CallRemoteControlActions::kNotAvailable));
        },
        QStringLiteral("calls.requestControl"));
}

void CallControlsState::stopRemoteControl()
{
    spawnGuarded(
        []() -> QCoro::Task<> {
            const bool stopped = co_await controlsRemoteActions().stopControl();
            if (!stopped)
                MessageService::show(QString::fromLatin1(CallRemoteControlActions::kNotAvailable));
        },
        QStringLiteral("calls.stopControl"));
}

void CallControlsState::sendReaction(const QString& sticker)
{
    if (!shown_ || sticker.isEmpty())
        return;
    // The engine does not echo own stickers back: this is the sender's only display.
    if (reactionController_)
        reactionController_->play(sticker);
    ServiceRegistry::current().get<Haptics>().lightImpact();
    // Sending runs on its own, and its outcome touches neither the sticker already playing nor the
    // count below. Without an engine the sticker is still shown and counted.
    if (engine_)
        spawnGuarded(engine_->sendReaction(sticker), QStringLiteral("calls.sendReaction"));
    ServiceRegistry::current().get<StickerUsageStore>().record(sticker);
}

QStringList CallControlsState::allStickers() const
{
    return callStickers();
}

// Ranked by number of uses, not by time: a sticker used five times stays ahead of one used once a
// moment ago.
QStringList CallControlsState::recentStickers() const
{
    StickerUsageStore& usage = ServiceRegistry::current().get<StickerUsageStore>();
    return StickerUsageStore::mostUsed(usage.counts());
}

void CallControlsState::stickerTick() const
{
    ServiceRegistry::current().get<Haptics>().lightImpact();
}

void CallControlsState::pickBackgroundPhoto()
{
    // One pick at a time. A QCoro task runs up to its first wait as soon as it is called, so the
    // flag is already set when a second tap arrives.
    if (photoPickBusy_)
        return;
    spawnGuarded(runPickBackgroundPhoto(), QStringLiteral("calls.backgroundPhoto"));
}

// Picks a photo, stores it as a file in the cache folder and makes it the background. shown_ is
// not consulted, so a pick that finishes after the controls are hidden still takes effect as long
// as this object lives.
QCoro::Task<> CallControlsState::runPickBackgroundPhoto()
{
    QPointer<CallControlsState> self(this);
    photoPickBusy_ = true;
    emit changed();
    std::optional<PickedImage> picked;
    bool failed = false;
    try {
        // Only the width is bounded; a tall photo keeps its proportions.
        picked = co_await ImagePicker::instance().pickFromLibrary(kPhotoMaxWidth, 1 << 16, kPhotoQuality);
    } catch (const std::exception&) {
        // Only noted here, so that success, cancel and failure all pass through the same reset of
        // the busy flag below.
        failed = true;
    }
    // Has to come before the flag is cleared, since photoPickBusy_ is a member of an object that
    // may have been destroyed during the pick.
    if (!self)
        co_return;
    // Cleared ahead of the early returns below; otherwise a cancelled or failed pick would block
    // every later one.
    photoPickBusy_ = false;
    emit changed();
    if (failed) {
        MessageService::show(QString::fromLatin1(kPhotoFailed));
        co_return;
    }
    // No picture and no failure means the user cancelled, which needs no message.
    if (!picked)
        co_return;
    // The scaled picture is what the background draws; each pick gets a
    // file of its own, so a view never keeps a cached older one.
    const QString dir = AppPaths::cacheDir() + QStringLiteral("/call_backgrounds");
    // The "photo-" start and ".jpg" end must match the pattern of the clean-up loop at the end, or
    // old picks would pile up in the folder.
    const QString file =
        dir + QStringLiteral("/photo-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jpg");
    QString why;
    // The steps run in this order and stop at the first that fails: the folder must exist for the
    // write, and setImage opens the finished file to check it. When setImage refuses, the earlier
    // background stays in place.
    if (!QDir().mkpath(dir) || !writeFileAtomically(file, picked->bytes, {}, &why) ||
        !CallBackgroundController::instance().setImage(file)) {
        // Clears away a file that was written but refused as a picture; if nothing was written,
        // the call merely fails.
        QFile::remove(file);
        MessageService::show(QString::fromLatin1(kPhotoFailed));
        co_return;
    }
    // Earlier picks are no longer drawn anywhere.
    for (const QString& old : QDir(dir).entryList({QStringLiteral("photo-*.jpg")}, QDir::Files))
        if (dir + QLatin1Char('/') + old != file)
            QFile::remove(dir + QLatin1Char('/') + old);
}

}  // namespace casoru
