#pragma once
// The call console of the messages screen: what it does on every change of
// the call engine. It binds the own camera and the peer to their renderers
// (again only when the stream or its tracks changed, so the engine's many
// notifications never flash the video), nudges a renderer that may have
// been bound before its surface was ready until frames arrive, detaches
// both while the call is minimised and binds them again 160 ms after the
// restore, decides when the in-app incoming-call page shows, answers and
// declines, and names the people of a call.
//
//   InCallController console(calls, people);          // renderers of its own
//   connect(&calls, &CallSource::changed, &console, &InCallController::handleCallUpdate);
//   console.minimize();                              // the floating window takes over
//   console.handleMinimizedChanged(false);           // restored: re-bound 160 ms on

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "app/services/call_manager.h"
#include "app/shared/widgets/calls/call_video_renderer.h"

namespace casoru::messages {

class CallSource;
class ConversationListModel;

// What shows one call stream: the screen's renderer over a video sink, or a
// test's fake.
class CallStreamRenderer {
public:
    virtual ~CallStreamRenderer() = default;
    // Shows the stream (nullptr: nothing); throws when the surface refuses it.
    virtual void setSource(std::shared_ptr<peer::MediaStream> stream) = 0;
    virtual std::shared_ptr<peer::MediaStream> source() const = 0;
    // The size of the frames shown; empty before the first frame.
    virtual QSize videoSize() const = 0;
};

// A CallVideoRenderer (the tile's video sink) as a stream renderer.
class VideoSinkStreamRenderer final : public CallStreamRenderer {
public:
    explicit VideoSinkStreamRenderer(CallVideoRenderer& renderer) : renderer_(&renderer) {}
    void setSource(std::shared_ptr<peer::MediaStream> stream) override;
    std::shared_ptr<peer::MediaStream> source() const override;
    QSize videoSize() const override;

private:
    QPointer<CallVideoRenderer> renderer_;
};

class InCallController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The messages screen owns its call console.")
    Q_PROPERTY(casoru::CallVideoRenderer* localVideo READ localVideo CONSTANT)
    Q_PROPERTY(casoru::CallVideoRenderer* remoteVideo READ remoteVideo CONSTANT)
    // user id → the renderer of that member of the group call.
    Q_PROPERTY(QVariantMap groupVideos READ groupVideos NOTIFY changed)
    Q_PROPERTY(bool minimized READ minimized NOTIFY changed)
    Q_PROPERTY(bool showIncomingPage READ shouldShowInAppIncoming NOTIFY changed)
    Q_PROPERTY(QString incomingName READ incomingCallerName NOTIFY changed)
    Q_PROPERTY(QString incomingPicture READ incomingCallerPicture NOTIFY changed)
    Q_PROPERTY(QString incomingTitle READ incomingTitle NOTIFY changed)
    Q_PROPERTY(bool incomingVideo READ incomingIsVideo NOTIFY changed)
public:
    // After a nudge the renderer is looked at again this long after it.
    static constexpr qint64 kNudgeDelaysMs[] = {180, 450, 800, 1200};
    static constexpr qint64 kRebindAfterRestoreMs = 160;
    static constexpr qint64 kHistoryAfterAnswerMs = 500;

    // Renderers of its own, over CallVideoRenderer objects for the views.
    InCallController(CallSource& calls, ConversationListModel& people, QObject* parent = nullptr);
    // The given renderers (tests).
    InCallController(CallSource& calls, ConversationListModel& people, std::unique_ptr<CallStreamRenderer> local,
                     std::unique_ptr<CallStreamRenderer> remote, QObject* parent = nullptr);
    ~InCallController() override;

    using Json = nlohmann::ordered_json;
    // The signed-in user as invites name them.
    struct SelfIdentity {
        QString firstName;
        QString lastName;
        QString pictureUrl;
    };
    void setSelfIdentity(std::function<SelfIdentity()> self) { self_ = std::move(self); }
    // {"inviterName": the own name, or "CaSORU Caller"; "inviterAvatar" when there is a picture}.
    static Json inviteRoomInfo(const SelfIdentity& self);
    // The picker opens: the caller-name cache is rebuilt meanwhile, so the
    // people of the call it names next are current.
    Q_INVOKABLE void refreshPeopleNames();
    // The connections not in the call nor invited to it: {userId, name}.
    Q_INVOKABLE QVariantList addPeopleCandidates() const;
    // The people chosen in the picker: a one-to-one call becomes a group
    // call with the first and invites the others; without a call they are
    // called together; a group call invites them.
    Q_INVOKABLE void addPeople(const QStringList& userIds);
    QCoro::Task<> runAddPeople(QStringList userIds);
    // Runs after a call or offer ended (the history reloads).
    void setOnCallEnded(std::function<void()> hook) { onCallEnded_ = std::move(hook); }

    // stream id + "|v=" + video tracks + "|vid=" + their ids + "|a=" + audio tracks.
    static QString streamSignature(const peer::MediaStream& stream);

    // Every change of the call engine.
    void handleCallUpdate();
    // Shows the stream (or nothing) on the renderer unless that very binding
    // is already there; a refused assignment is retried on the next bind.
    void bind(CallStreamRenderer& renderer, const std::shared_ptr<peer::MediaStream>& stream);

    bool minimized() const { return minimized_; }
    // The call view's minimise and the screen's back: the push bridge hands
    // the call to the floating window; both renderers let go of their
    // streams and stay for the restore.
    Q_INVOKABLE void minimize();
    // The push bridge's minimised state changed (the floating window's tap
    // restores it); restored (false) during a call brings the view back and
    // binds the renderers again 160 ms on.
    void handleMinimizedChanged(bool minimizedNow);
    // The app went to the background while minimised: the view redraws.
    void autoDetachPip();

    // The app-wide overlay asked the push bridge for the in-app incoming
    // page; the request is taken from the bridge here.
    void handleIncomingPageRequest(bool requested);
    bool incomingPageRequested() const { return incomingPageRequested_; }
    // An offer or group invite waits, no call is under way and the page was asked for.
    bool shouldShowInAppIncoming() const;
    bool incomingIsGroup() const;
    bool incomingIsVideo() const;
    QString incomingCallerId() const;
    QString incomingCallerName() const;
    QString incomingCallerPicture() const;
    // "Incoming group video call...", "Incoming voice call..." and the like.
    QString incomingTitle() const;
    Q_INVOKABLE void answer(bool video);
    Q_INVOKABLE void decline();
    QCoro::Task<> answerCall(bool video);

    // A person of the call by the connections, then the caller-name cache,
    // else "Guest" (ids of up to 6 characters) or "Guest " + the id's first 6.
    QString participantName(const QString& userId) const;
    // Their picture address, or none.
    std::optional<QString> participantAvatar(const QString& userId) const;

    CallVideoRenderer* localVideo() const { return localVideo_; }
    CallVideoRenderer* remoteVideo() const { return remoteVideo_; }
    QVariantMap groupVideos() const;
    // The renderer of that member of the group call; none outside it.
    CallVideoRenderer* groupVideo(const QString& userId) const;
    CallStreamRenderer& localRenderer() { return *local_; }
    CallStreamRenderer& remoteRenderer() { return *remote_; }

signals:
    // One state update (the views redraw).
    void changed();

private:
    enum class Side { local, remote };
    void detach(CallStreamRenderer& renderer);
    void detachBoth();
    // The stream the engine names for that side; none (and one log line per
    // stream id) when it names one it no longer holds.
    std::shared_ptr<peer::MediaStream> streamOf(Side side);
    bool nudgeApplies(Side side) const;
    void nudge(Side side);
    void nudgeTimerFired(Side side);
    void forceRebind();
    void listenToPushBridge();
    // One renderer per member of the group call, bound to the member's stream.
    void syncGroupRenderers();
    void disposeGroupRenderers();
    std::optional<QString> personLabel(const QString& userId) const;

    CallSource& calls_;
    ConversationListModel& people_;
    CallVideoRenderer* localVideo_ = nullptr;
    CallVideoRenderer* remoteVideo_ = nullptr;
    std::unique_ptr<CallStreamRenderer> local_;
    std::unique_ptr<CallStreamRenderer> remote_;
    // The signature of the stream last bound, per renderer.
    QHash<const CallStreamRenderer*, QString> bound_;
    QSet<QString> missingStreamsLogged_;
    struct GroupRenderer {
        CallVideoRenderer* video = nullptr;
        std::unique_ptr<VideoSinkStreamRenderer> renderer;
    };
    std::map<QString, GroupRenderer> groupRenderers_;
    std::function<SelfIdentity()> self_;
    std::function<void()> onCallEnded_;
    CallPhase lastPhase_ = CallPhase::idle;
    bool minimized_ = false;
    bool incomingPageRequested_ = false;
    bool remoteNudged_ = false;
    bool localNudged_ = false;
};

}  // namespace casoru::messages
