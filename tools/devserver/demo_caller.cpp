#include "tools/devserver/demo_caller.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

#include <cmath>
#include <utility>

#include "tools/devserver/camera_host_demo.h"
#include "tools/devserver/demo_lan_segment.h"
#include "tools/devserver/dev_server.h"
#include "tools/devserver/direct_message_hub.h"
#include "tools/devserver/lan_routes.h"

namespace casoru::devserver {
namespace demo_caller {

constexpr const char* kDemoCallerEmail = "mia@casoru.test";
constexpr const char* kDemoGroupGuestEmail = "leo@casoru.test";
constexpr int kDemoCallerAnswerMs = 2000;
constexpr int kDemoCallerPollMs = 500;
constexpr int kDemoCallerLaterMs = 8000;
constexpr int kDemoCallerFrameReportMs = 5000;
// A few seconds into each call she throws a sticker onto the other screen.
constexpr int kDemoCallerStickerMs = 3000;
constexpr const char* kDemoCallerSticker = "👋";
// Once given control she draws a small circle with the pointer, a step each
// tick, and does nothing else.
constexpr int kDemoCallerCircleStepMs = 100;
constexpr double kDemoCallerCircleRadius = 0.05;

// Where a host on the demo LAN segment runs, and the LAN key it holds.
struct DemoCallerLan {
    QString ns;
    QString address;
    QString keyId;
    QString psk;
};

class DemoCaller final : public QObject {
public:
    // person: the user this host signs in as; groupGuest: the second person
    // of her group calls (empty: this host is that guest, and listens to no chat).
    DemoCaller(DevServer& dev, QString person, QString name, QString groupGuest)
        : QObject(&dev), dev_(dev), miaId_(std::move(person)), name_(std::move(name)), guestId_(std::move(groupGuest))
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        connect(&process_, &QProcess::readyReadStandardOutput, this, [this] { readOutput(); });
        connect(&socket_, &QTcpSocket::connected, this, [this] { signIn(); });
        connect(&socket_, &QTcpSocket::readyRead, this, [this] { readReplies(); });
        connect(&circle_, &QTimer::timeout, this, [this] { circleStep(); });
        // The server going lets every host it runs end at once, not one
        // after the other as its children are deleted.
        connect(&dev, &QObject::destroyed, this, [this] { releaseClient(); });
        poll_.setInterval(kDemoCallerPollMs);
        connect(&poll_, &QTimer::timeout, this, [this] { stateId_ = send(Json{{"cmd", "state"}}); });
        connect(&dev_.hub(QString::fromLatin1(dm::kHubPath)), &dm::Hub::invoked, this,
                [this](const dm::Hub::Invocation& inv) { onChatMessage(inv); });
        // What her camera viewer got, as the last state poll said.
        connect(&frameReport_, &QTimer::timeout, this, [this] {
            if (!viewer_.is_object())
                return;
            QStringList steps;
            for (const Json& step : viewer_.value("steps", Json::array()))
                if (step.is_string())
                    steps << QString::fromStdString(step.get<std::string>());
            dev_.log(QStringLiteral("[devserver] Mia's camera viewer: %1 frames (%2)")
                         .arg(viewer_.value("frames", 0))
                         .arg(steps.join(QStringLiteral(", "))));
        });
    }
    ~DemoCaller() override
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        // The host ends when its client goes; one that never had its client
        // (the server ends while it starts) is ended at once.
        releaseClient();
        if (!hadClient_ || !process_.waitForFinished(3000))
            process_.kill();
        process_.waitForFinished(2000);
    }

    bool start(const QString& program)
    {
        // No window of its own, whatever display the server runs under.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        if (lan_) {
            // The other computer reaches no backend: nothing listens on the
            // discard port of this computer's bridge address.
            const QString api = QStringLiteral("https://%1:9").arg(lanHost_);
            process_.start(QStringLiteral("ip"),
                           {QStringLiteral("netns"), QStringLiteral("exec"), lan_->ns, program, QStringLiteral("--api"),
                            api, QStringLiteral("--listen"), lan_->address, QStringLiteral("--networks"),
                            QStringLiteral("outside")});
        } else {
            // What she shares is a generated screen, never this computer's desktop.
            process_.start(program,
                           {QStringLiteral("--api"), dev_.baseUrl(), QStringLiteral("--ca"),
                            DevServer::caCertificatePath(), QStringLiteral("--synthetic-screen")});
        }
        return process_.waitForStarted(5000);
    }

    // This host runs on the demo LAN segment, with the account LAN key given.
    void onLan(DemoCallerLan lan, QString hostAddress)
    {
        lan_ = std::move(lan);
        lanHost_ = std::move(hostAddress);
    }

private:
    void readOutput()
    {
        output_ += process_.readAllStandardOutput();
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            return;
        static const QRegularExpression ready(QStringLiteral("engine_host ready (\\d+) ([0-9a-f]+)\\n"));
        const QRegularExpressionMatch m = ready.match(QString::fromUtf8(output_));
        if (!m.hasMatch())
            return;
        key_ = m.captured(2);
        socket_.connectToHost(lan_ ? QHostAddress(lan_->address) : QHostAddress(QHostAddress::LocalHost),
                              quint16(m.captured(1).toUInt()));
    }

    int send(Json message)
    {
        const int id = nextId_++;
        message["id"] = id;
        socket_.write(QByteArray::fromStdString(message.dump()) + '\n');
        return id;
    }

    void signIn()
    {
        socket_.write(QByteArray::fromStdString(Json{{"key", key_.toStdString()}}.dump()) + '\n');
        // A session of her own, renewed by the host like any signed-in client.
        const IssuedTokens tokens =
            dev_.store().createSession(miaId_, QStringLiteral("demo-caller"), QStringLiteral("Demo Caller"));
        send(Json{{"cmd", "signIn"},
                  {"userId", miaId_.toStdString()},
                  {"token", tokens.token.toStdString()},
                  {"refreshToken", tokens.refreshToken.toStdString()},
                  {"expiresInSeconds", dev_.store().accessLifetimeSecs}});
        poll_.start();
        if (lan_) {
            // LAN mode, as the connection mode's trigger switches it on
            // where the backend is out of reach.
            send(Json{{"cmd", "lanKey"}, {"keyId", lan_->keyId.toStdString()}, {"psk", lan_->psk.toStdString()}});
            send(Json{{"cmd", "lanOn"}, {"displayName", name_.toStdString()}});
            dev_.log(QStringLiteral("[devserver] demo caller on the LAN: %1 at %2 answers the demo account's LAN "
                                    "calls")
                         .arg(name_, lan_->address));
            return;
        }
        send(Json{{"cmd", "initialize"}});
        if (guestId_.isEmpty()) {
            dev_.log(QStringLiteral("[devserver] demo caller: %1 joins the demo account's group calls").arg(name_));
            return;
        }
        dev_.log(
            QStringLiteral("[devserver] demo caller: %1 answers calls, rings on \"call me\", starts a group "
                           "call on \"group call me\" and watches a shared webcam on \"show me your camera\"; in "
                           "a video call \"share your screen\" makes her share a generated screen (\"stop sharing\" "
                           "ends it), and she asks to control a screen you share with her on \"take control\"")
                .arg(name_));
    }

    void readReplies()
    {
        buffer_ += socket_.readAll();
        for (qsizetype end = buffer_.indexOf('\n'); end >= 0; end = buffer_.indexOf('\n')) {
            const Json reply = Json::parse(buffer_.left(end).toStdString(), nullptr, false);
            buffer_.remove(0, end + 1);
            if (!reply.is_object() || !reply.value("ok", false)) {
                if (reply.is_object() && reply.contains("error"))
                    dev_.log(QStringLiteral("[devserver] demo caller: ") +
                             QString::fromStdString(reply["error"].dump()));
                continue;
            }
            if (reply.value("id", 0) == stateId_) {
                viewer_ = reply["result"].value("cameraViewer", Json(nullptr));
                follow(reply["result"]);
            }
        }
    }

    // Answers the demo account's call (or a group call it or Mia invites to)
    // once it has rung a moment.
    void follow(const Json& state)
    {
        const QString phase = QString::fromStdString(state.value("phase", std::string()));
        inCall_ = phase == QLatin1String("CallPhase.inCall");
        const bool sawShare = std::exchange(seesShare_, state.value("remoteScreenSharing", false));
        if (seesShare_ && !sawShare)
            dev_.log(QStringLiteral("[devserver] Mia sees the screen you share with her"));
        followControl(state.value("remoteControl", Json::object()).value("state", std::string()) == "controlling");
        greetInCall(phase == QLatin1String("CallPhase.inCall"));
        if (leaveGroupWithoutDemoAccount(phase, state.value("group", Json::object())))
            return;
        const Json from = state.value("pendingFrom", Json(nullptr));
        const Json inviter = state.value("group", Json::object()).value("inviterId", Json(nullptr));
        if (phase == QLatin1String("CallPhase.ringing") && inviter.is_string()) {
            const QString who = QString::fromStdString(inviter.get<std::string>());
            if (who == dev_.store().demoUserId || (guestId_.isEmpty() && who == miaIdOf(dev_))) {
                if (!answering_) {
                    answering_ = true;
                    QTimer::singleShot(kDemoCallerAnswerMs, this, [this] {
                        if (answering_)
                            send(Json{{"cmd", "acceptGroupCall"}, {"video", true}});
                    });
                }
                return;
            }
        }
        const bool ringing = phase == QLatin1String("CallPhase.ringing") && from.is_string() &&
            QString::fromStdString(from.get<std::string>()) == dev_.store().demoUserId;
        if (!ringing) {
            answering_ = false;
            return;
        }
        if (answering_)
            return;
        answering_ = true;
        const bool video = state.value("pendingHasVideo", false);
        QTimer::singleShot(kDemoCallerAnswerMs, this, [this, video] {
            if (answering_)
                send(Json{{"cmd", "acceptCall"}, {"video", video}});
        });
    }

    // She and Leo are in a group call only for the demo account: once it has
    // left, the two of them end the call rather than stay in it, busy for
    // every later call of the demo account.
    bool leaveGroupWithoutDemoAccount(const QString& phase, const Json& group)
    {
        if (phase != QLatin1String("CallPhase.inCall") || !group.value("roomId", Json(nullptr)).is_string()) {
            demoInGroup_ = false;
            return false;
        }
        bool demoThere = false;
        for (const Json& member : group.value("members", Json::array()))
            demoThere = demoThere || member.value("id", std::string()) == dev_.store().demoUserId.toStdString();
        if (demoThere) {
            demoInGroup_ = true;
            return false;
        }
        if (!demoInGroup_)
            return false;
        demoInGroup_ = false;
        dev_.log(QStringLiteral("[devserver] %1 ends the group call the demo account left").arg(name_));
        send(Json{{"cmd", "endCall"}});
        return true;
    }

    // Once per call, a moment after it runs: a wave, so the caller's screen
    // shows a reaction from the other side.
    void greetInCall(bool inCall)
    {
        // Reactions travel over the call hub, which the LAN host cannot reach.
        if (!inCall || lan_) {
            greeted_ = false;
            return;
        }
        if (greeted_)
            return;
        greeted_ = true;
        QTimer::singleShot(kDemoCallerStickerMs, this, [this] {
            if (greeted_ && socket_.state() == QAbstractSocket::ConnectedState)
                send(Json{{"cmd", "sendReaction"}, {"sticker", kDemoCallerSticker}});
        });
    }

    void onChatMessage(const dm::Hub::Invocation& inv)
    {
        if (inv.target != QLatin1String("SendMessage") || guestId_.isEmpty())
            return;
        const QString sender = dm::callerOf(dev_, inv);
        if (sender.isEmpty() || sender == miaId_ || dm::argumentText(inv, 0).trimmed() != miaId_)
            return;
        if (asksForCamera(dm::argumentText(inv, 1))) {
            watchCameraOf(sender);
            return;
        }
        if (socket_.state() != QAbstractSocket::ConnectedState)
            return;
        const QString body = dm::argumentText(inv, 1).toLower();
        if (sender != dev_.store().demoUserId)
            return;
        if (body.contains(QLatin1String("take control"))) {
            askForControl(sender);
            return;
        }
        // In a video call with her she shares her (generated) screen.
        if (body.contains(QLatin1String("share your screen"))) {
            dev_.log(QStringLiteral("[devserver] Mia shares her screen"));
            send(Json{{"cmd", "startScreenShare"}});
            return;
        }
        if (body.contains(QLatin1String("stop sharing"))) {
            send(Json{{"cmd", "stopScreenShare"}});
            return;
        }
        if (!body.contains(QLatin1String("call me")))
            return;
        if (body.contains(QLatin1String("group call me"))) {
            // A three-way call: the demo account and Leo, whom the second host runs.
            send(Json{{"cmd", "startGroupCall"},
                      {"invitees", Json::array({sender.toStdString(), guestId_.toStdString()})},
                      {"roomInfo", Json{{"inviterName", name_.toStdString()}}},
                      {"video", true}});
            return;
        }
        const Json call{{"cmd", "startCall"},
                        {"peerId", sender.toStdString()},
                        {"video", body.contains(QLatin1String("video call me"))}};
        // "call me later": time to go to another page and see her call ring there.
        if (body.contains(QLatin1String("later"))) {
            QTimer::singleShot(kDemoCallerLaterMs, this, [this, call] {
                if (socket_.state() == QAbstractSocket::ConnectedState)
                    send(call);
            });
            return;
        }
        send(call);
    }

    // She asks for control of the screen the demo account shares with her.
    void askForControl(const QString& ownerId)
    {
        if (!inCall_ || !seesShare_) {
            dev_.log(QStringLiteral("[devserver] Mia asks for control only in a call where you share your screen "
                                    "with her"));
            return;
        }
        dev_.log(QStringLiteral("[devserver] Mia asks to control your screen"));
        send(Json{{"cmd", "requestControl"}, {"peerId", ownerId.toStdString()}});
    }

    void followControl(bool controlling)
    {
        if (controlling && !circle_.isActive()) {
            dev_.log(QStringLiteral("[devserver] Mia controls your screen: the pointer circles until you stop her"));
            circle_.start(kDemoCallerCircleStepMs);
        } else if (!controlling && circle_.isActive()) {
            circle_.stop();
            dev_.log(QStringLiteral("[devserver] Mia no longer controls your screen"));
        }
    }

    void circleStep()
    {
        if (socket_.state() != QAbstractSocket::ConnectedState)
            return;
        angle_ += 0.3;
        const double x = 0.5 + kDemoCallerCircleRadius * std::cos(angle_);
        const double y = 0.5 + kDemoCallerCircleRadius * std::sin(angle_);
        send(Json{{"cmd", "controlInput"},
                  {"event", {{"type", "remoteControl"}, {"k", "pointerMove"}, {"x", x}, {"y", y}}}});
    }

    // Her engine host watches the sender's first webcam that is on the camera
    // hub; a new ask replaces her earlier viewer there.
    void watchCameraOf(const QString& ownerId)
    {
        const QString cameraId = liveWebcamOf(dev_, ownerId);
        if (cameraId.isEmpty()) {
            dev_.log(QStringLiteral("[devserver] Mia asked for a camera, but no webcam of %1 is on the camera hub")
                         .arg(ownerId));
            return;
        }
        if (socket_.state() != QAbstractSocket::ConnectedState) {
            dev_.log(QStringLiteral("[devserver] Mia asked for camera %1, but her engine host is not ready yet")
                         .arg(cameraId));
            return;
        }
        dev_.log(QStringLiteral("[devserver] Mia asks for camera %1").arg(cameraId));
        send(Json{{"cmd", "watchCamera"}, {"cameraId", cameraId.toStdString()}});
        frameReport_.start(kDemoCallerFrameReportMs);
    }

    static QString miaIdOf(DevServer& dev)
    {
        const DevUser* mia = dev.store().findByLogin(QString::fromLatin1(kDemoCallerEmail));
        return mia ? mia->id : QString();
    }

    DevServer& dev_;
    QString miaId_;
    QString name_;
    QString guestId_;
    void releaseClient()
    {
        if (released_)
            return;
        released_ = true;
        hadClient_ = socket_.state() == QAbstractSocket::ConnectedState;
        socket_.abort();
    }

    bool released_ = false;
    bool hadClient_ = false;
    std::optional<DemoCallerLan> lan_;
    QString lanHost_;
    QProcess process_;
    QByteArray output_;
    QTcpSocket socket_;
    QByteArray buffer_;
    QString key_;
    QTimer poll_;
    QTimer frameReport_;
    Json viewer_;
    int nextId_ = 1;
    int stateId_ = -1;
    bool answering_ = false;
    bool greeted_ = false;
    bool demoInGroup_ = false;
    bool inCall_ = false;
    bool seesShare_ = false;
    QTimer circle_;
    double angle_ = 0;
};

QString demoCallerUser(DevServer& dev, const char* email, const char* first, const char* last, const char* account,
                       const char* phone)
{
    if (const DevUser* existing = dev.store().findByLogin(QString::fromLatin1(email)))
        return existing->id;
    // The same person the demo account's connections name.
    DevUser u;
    u.firstName = QString::fromLatin1(first);
    u.lastName = QString::fromLatin1(last);
    u.email = QString::fromLatin1(email);
    u.accountName = QString::fromLatin1(account);
    u.phone = QString::fromLatin1(phone);
    u.language = QStringLiteral("en");
    const std::optional<DevUser> added = dev.store().addUser(u, DevStore::randomPassword());
    if (!added)
        return {};
    dev.store().markVerified(added->id);
    return added->id;
}

// The demo LAN segment, with Mia's LAN host as its child.
class DemoLanCallerSegment final : public QObject {
public:
    explicit DemoLanCallerSegment(QObject* parent) : QObject(parent) {}
    // The host first: the members go before QObject deletes the children.
    ~DemoLanCallerSegment() override { qDeleteAll(findChildren<QObject*>(Qt::FindDirectChildrenOnly)); }
    DemoLanSegment segment;
};

}  // namespace demo_caller

bool startDemoLanCaller(DevServer& dev)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/engine_host");
    if (!QFileInfo(program).isExecutable()) {
        dev.log(QStringLiteral("[devserver] LAN demo caller off: no engine host at ") + program);
        return false;
    }
    const QString mia =
        demo_caller::demoCallerUser(dev, demo_caller::kDemoCallerEmail, "Mia", "Chen", "mia", "+447700900201");
    if (mia.isEmpty() || dev.store().demoUserId.isEmpty())
        return false;
    const Json key = demoLanKey(dev, dev.store().demoUserId);
    auto* holder = new demo_caller::DemoLanCallerSegment(&dev);
    if (!holder->segment.ok()) {
        dev.log(QStringLiteral("[devserver] LAN demo caller off: ") + holder->segment.problem());
        delete holder;
        return false;
    }
    // A child of the segment's holder: the host ends before its network goes.
    auto* caller = new demo_caller::DemoCaller(dev, mia, QStringLiteral("Mia Chen"), QString());
    caller->setParent(holder);
    caller->onLan(demo_caller::DemoCallerLan{holder->segment.ns(), holder->segment.address(),
                                             QString::fromStdString(key.value("pskId", std::string())),
                                             QString::fromStdString(key.value("psk", std::string()))},
                  holder->segment.hostAddress());
    if (!caller->start(program)) {
        dev.log(QStringLiteral("[devserver] LAN demo caller off: the engine host did not start"));
        delete holder;
        return false;
    }
    return true;
}

bool startDemoCaller(DevServer& dev)
{
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/engine_host");
    if (!QFileInfo(program).isExecutable()) {
        dev.log(QStringLiteral("[devserver] demo caller off: no engine host at ") + program);
        return false;
    }
    const QString mia =
        demo_caller::demoCallerUser(dev, demo_caller::kDemoCallerEmail, "Mia", "Chen", "mia", "+447700900201");
    const QString leo =
        demo_caller::demoCallerUser(dev, demo_caller::kDemoGroupGuestEmail, "Leo", "Park", "leo", "+447700900202");
    if (mia.isEmpty() || leo.isEmpty() || dev.store().demoUserId.isEmpty())
        return false;
    auto* caller = new demo_caller::DemoCaller(dev, mia, QStringLiteral("Mia Chen"), leo);
    if (!caller->start(program)) {
        dev.log(QStringLiteral("[devserver] demo caller off: the engine host did not start"));
        delete caller;
        return false;
    }
    // Leo, in an engine host of his own, joins the group calls he is invited to.
    auto* guest = new demo_caller::DemoCaller(dev, leo, QStringLiteral("Leo Park"), QString());
    if (!guest->start(program)) {
        dev.log(QStringLiteral("[devserver] Leo's engine host did not start: group calls are two-way"));
        delete guest;
    }
    return true;
}

}  // namespace casoru::devserver
