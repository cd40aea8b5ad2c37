#pragma once
// The remote-control state machine, the same on both sides of a one-to-one
// call. The controller asks (requestControl), the controlled side consents
// (acceptIncoming) or refuses (declineIncoming), and either side ends it
// (stop). Control words and input travel as call reactions through the
// sender the call engine installs; accepted input goes to the injector.
//
//   RemoteControlService& rc = RemoteControlService::instance();
//   rc.requestControl(peerId);                     // controller
//   rc.sendInput(RemoteControlEvent::pointerMove(0.5, 0.5));
//   rc.acceptIncoming();                           // controlled side, after consent
//   rc.stop();
//
// A request is only taken from the active peer of a one-to-one call that is
// in progress, with no group session, while this side shares its screen to
// that peer; any other request is dropped without a word. Consent is asked
// every time. Control of this desktop ends with the share it was given for
// (the engine stops it when the share stops or changes its source), and
// however it ends, the host lets go of the keys and buttons the peer still
// holds.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>

#include <nlohmann/json_fwd.hpp>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace casoru {

class RemoteControlEvent;
class RemoteInputInjector;
class SharedScreenInfo;

class RemoteControlService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString peerId READ peerIdText NOTIFY changed)
    Q_PROPERTY(bool controlling READ isControlling NOTIFY changed)
    Q_PROPERTY(bool beingControlled READ isBeingControlled NOTIFY changed)
    Q_PROPERTY(bool incomingRequest READ hasIncomingRequest NOTIFY changed)

public:
    using Json = nlohmann::ordered_json;
    enum class State { idle, requesting, incomingRequest, controlling, beingControlled };
    Q_ENUM(State)
    enum class Role { none, controller, controlled };
    Q_ENUM(Role)

    // Sends a payload to a user; failures are the sender's to throw.
    using Sender = std::function<QCoro::Task<>(QString userId, Json payload)>;
    // What the request gate reads of the call at the moment a request arrives.
    struct CallView {
        bool inCall = false;
        std::optional<QString> activePeerId;
        bool groupSession = false;
    };
    using CallReader = std::function<CallView()>;
    // The most characters one text event of the peer types.
    static constexpr qsizetype kMaxTextCharacters = 1000;

    static RemoteControlService& instance();
    RemoteControlService(RemoteInputInjector& injector, SharedScreenInfo& share, QObject* parent = nullptr);
    ~RemoteControlService() override;

    State state() const { return state_; }
    Role role() const { return role_; }
    const std::optional<QString>& peerId() const { return peerId_; }
    QString peerIdText() const { return peerId_.value_or(QString()); }
    bool isControlling() const { return state_ == State::controlling; }
    bool isBeingControlled() const { return state_ == State::beingControlled; }
    bool hasIncomingRequest() const { return state_ == State::incomingRequest; }

    // The call engine's link: how payloads leave and what the call is.
    void setCallLink(Sender sender, CallReader reader);

    Q_INVOKABLE void requestControl(const QString& peerId);
    // Asks the host program whether input can be delivered; grants when it
    // can, refuses otherwise. Nothing when no request is pending any more.
    QCoro::Task<> acceptIncomingAsync();
    Q_INVOKABLE void acceptIncoming();
    Q_INVOKABLE void declineIncoming();
    Q_INVOKABLE void stop();
    void sendInput(const RemoteControlEvent& event);
    // False when the payload is no remote-control event.
    bool handleInbound(const QString& fromUserId, const Json& payload);
    // Ends remote control without telling the other side (the call is gone).
    void reset();

    // How an accepted input event is handed to the host: positions moved
    // into the shared rectangle, printable key presses dropped (their text
    // event types the character), the editing keys kept as their control
    // characters; nothing for keys the host cannot press. Text keeps tab,
    // newline and printable characters, at most kMaxTextCharacters of them.
    static std::optional<RemoteControlEvent> prepareForInjection(const RemoteControlEvent& event, double left,
                                                                 double top, double width, double height);

signals:
    void changed();

private:
    void set(Role role, State state, std::optional<QString> peer);
    void send(const QString& to, const RemoteControlEvent& event);
    bool requestAllowed(const QString& from) const;
    void log(const QString& line) const;

    RemoteInputInjector& injector_;
    SharedScreenInfo& share_;
    Sender sender_;
    CallReader callReader_;
    Role role_ = Role::none;
    State state_ = State::idle;
    std::optional<QString> peerId_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// QML's `RemoteControl` singleton: the application's one service.
struct RemoteControlSingleton {
    Q_GADGET
    QML_FOREIGN(casoru::RemoteControlService)
    QML_NAMED_ELEMENT(RemoteControl)
    QML_SINGLETON
public:
    static RemoteControlService* create(QQmlEngine*, QJSEngine*);
};

}  // namespace casoru
