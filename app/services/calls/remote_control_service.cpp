#include "app/services/calls/remote_control_service.h"

#include <QQmlEngine>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/core/spawn.h"
#include "app/services/calls/remote_control_event.h"
#include "app/services/calls/remote_input_injector.h"
#include "app/services/calls/shared_screen_info.h"

namespace casoru {

namespace {

// The editing keys travel as the control characters they yield, which the
// host presses as those keys.
bool remoteControlIsEditingKey(std::int64_t code)
{
    return code == 0x0D || code == 0x08 || code == 0x09 || code == 0x1B || code == 0x7F;
}

// What a peer's text event may type: a paste-sized run of printable text.
// Control characters could work the desktop as keys the peer never pressed
// (an Escape, a Ctrl combination), so only tab and newline stay.
QString remoteControlTypeableText(const QString& text)
{
    QString out;
    qsizetype characters = 0;
    for (qsizetype i = 0; i < text.size() && characters < RemoteControlService::kMaxTextCharacters; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            ++characters;
            continue;
        }
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\n'))
            continue;
        out.append(c);
        ++characters;
    }
    return out;
}

bool remoteControlIsPointer(RemoteControlKind kind)
{
    return kind == RemoteControlKind::pointerMove || kind == RemoteControlKind::pointerDown ||
        kind == RemoteControlKind::pointerUp;
}

}  // namespace

RemoteControlService& RemoteControlService::instance()
{
    return ServiceRegistry::current().get<RemoteControlService>();
}

RemoteControlService* RemoteControlSingleton::create(QQmlEngine*, QJSEngine*)
{
    RemoteControlService* s = &RemoteControlService::instance();
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

RemoteControlService::RemoteControlService(RemoteInputInjector& injector, SharedScreenInfo& share, QObject* parent)
    : QObject(parent), injector_(injector), share_(share)
{}

RemoteControlService::~RemoteControlService()
{
    *alive_ = false;
}

void RemoteControlService::setCallLink(Sender sender, CallReader reader)
{
    sender_ = std::move(sender);
    callReader_ = std::move(reader);
}

void RemoteControlService::log(const QString& line) const
{
    debugPrint(QStringLiteral("[RemoteControl] ") + line);
}

void RemoteControlService::set(Role role, State state, std::optional<QString> peer)
{
    if (role == role_ && state == state_ && peer == peerId_)
        return;
    const bool wasControlled = state_ == State::beingControlled;
    role_ = role;
    state_ = state;
    peerId_ = std::move(peer);
    // However control ends, a key or button the peer still holds would go
    // on acting here (a held Backspace repeats): the host lets them go.
    if (wasControlled && state_ != State::beingControlled)
        spawnGuarded(injector_.releaseHeld(), QStringLiteral("remoteControl.release"));
    emit changed();
}

void RemoteControlService::send(const QString& to, const RemoteControlEvent& event)
{
    if (!sender_)
        return;
    // Each send starts now, so events leave in the order they are made; none
    // is waited for, and a failed one changes nothing here.
    QCoro::Task<> sending = sender_(to, event.toJson());
    spawnGuarded(
        [](QCoro::Task<> task, QString kind) -> QCoro::Task<> {
            try {
                co_await std::move(task);
            } catch (const std::exception& e) {
                debugPrint(QStringLiteral("[RemoteControl] send of ") + kind + QStringLiteral(" failed: ") +
                           QString::fromUtf8(e.what()));
            } catch (...) {
                debugPrint(QStringLiteral("[RemoteControl] send of ") + kind + QStringLiteral(" failed"));
            }
        }(std::move(sending), remoteControlKindName(event.kind())),
        QStringLiteral("remoteControl.send"));
}

bool RemoteControlService::requestAllowed(const QString& from) const
{
    if (!callReader_)
        return false;
    const CallView call = callReader_();
    return call.inCall && !call.groupSession && call.activePeerId == from && share_.sharingTo(from);
}

void RemoteControlService::requestControl(const QString& peerId)
{
    if (state_ != State::idle || peerId.isEmpty())
        return;
    set(Role::controller, State::requesting, peerId);
    send(peerId, RemoteControlEvent::control(RemoteControlKind::requestControl));
}

QCoro::Task<> RemoteControlService::acceptIncomingAsync()
{
    if (state_ != State::incomingRequest || !peerId_)
        co_return;
    const QString peer = *peerId_;
    const std::shared_ptr<bool> alive = alive_;
    const bool ready = co_await injector_.ensureReady();
    if (!*alive)
        co_return;
    // The requester may have stopped, or the call ended, meanwhile.
    if (state_ != State::incomingRequest || peerId_ != peer)
        co_return;
    if (ready) {
        set(Role::controlled, State::beingControlled, peer);
        log(QStringLiteral("control granted to ") + peer);
        send(peer, RemoteControlEvent::control(RemoteControlKind::grantControl));
    } else {
        log(QStringLiteral("input cannot be delivered on this desktop; refusing"));
        send(peer, RemoteControlEvent::control(RemoteControlKind::denyControl));
        set(Role::none, State::idle, std::nullopt);
    }
}

void RemoteControlService::acceptIncoming()
{
    spawnGuarded(acceptIncomingAsync(), QStringLiteral("remoteControl.accept"));
}

void RemoteControlService::declineIncoming()
{
    if (state_ != State::incomingRequest || !peerId_)
        return;
    send(*peerId_, RemoteControlEvent::control(RemoteControlKind::denyControl));
    set(Role::none, State::idle, std::nullopt);
}

void RemoteControlService::stop()
{
    const std::optional<QString> former = peerId_;
    // Input stops being injected before the peer hears of it.
    set(Role::none, State::idle, std::nullopt);
    if (former) {
        log(QStringLiteral("stopped"));
        send(*former, RemoteControlEvent::control(RemoteControlKind::stopControl));
    }
}

void RemoteControlService::sendInput(const RemoteControlEvent& event)
{
    if (state_ != State::controlling || !peerId_ || !event.isInputPlane())
        return;
    send(*peerId_, event);
}

void RemoteControlService::reset()
{
    if (state_ == State::idle)
        return;
    set(Role::none, State::idle, std::nullopt);
}

bool RemoteControlService::handleInbound(const QString& fromUserId, const Json& payload)
{
    const std::optional<RemoteControlEvent> parsed = RemoteControlEvent::fromJson(payload);
    if (!parsed) {
        log(QStringLiteral("dropped a payload from ") + fromUserId +
            QStringLiteral(" that is no remote-control event"));
        return false;
    }
    const RemoteControlEvent& event = *parsed;
    const bool fromPeer = peerId_ && *peerId_ == fromUserId;
    switch (event.kind()) {
    case RemoteControlKind::requestControl:
        if (state_ != State::idle)
            break;
        if (!requestAllowed(fromUserId)) {
            log(QStringLiteral("request from ") + fromUserId +
                QStringLiteral(" ignored: not the peer of a one-to-one call this side shares its screen to"));
            break;
        }
        set(Role::controlled, State::incomingRequest, fromUserId);
        break;
    case RemoteControlKind::grantControl:
        if (state_ == State::requesting && fromPeer)
            set(Role::controller, State::controlling, fromUserId);
        break;
    case RemoteControlKind::denyControl:
        if (role_ == Role::controller && fromPeer)
            set(Role::none, State::idle, std::nullopt);
        break;
    case RemoteControlKind::stopControl:
        if (fromPeer)
            set(Role::none, State::idle, std::nullopt);
        break;
    default:
        if (state_ != State::beingControlled || !fromPeer) {
            log(QStringLiteral("input from ") + fromUserId + QStringLiteral(" dropped: not the controller"));
            break;
        }
        // Control rides on the share: once this side stops sharing, the
        // controller can no longer see what its input would do.
        if (!share_.sharingTo(fromUserId)) {
            log(QStringLiteral("input from ") + fromUserId +
                QStringLiteral(" dropped: the screen is no longer shared"));
            stop();
            break;
        }
        {
            // A pointer only lands where the shared picture is; with the
            // source gone there is nowhere to put it.
            const bool pointer = remoteControlIsPointer(event.kind());
            const std::optional<QRectF> rect = pointer ? share_.sharedRect() : std::nullopt;
            if (!rect && pointer) {
                log(QStringLiteral("pointer input dropped: the shared source is no longer on the screen"));
                break;
            }
            const QRectF area = rect.value_or(QRectF(0, 0, 1, 1));
            const std::optional<RemoteControlEvent> ready =
                prepareForInjection(event, area.x(), area.y(), area.width(), area.height());
            if (ready)
                spawnGuarded(injector_.inject(*ready), QStringLiteral("remoteControl.inject"));
        }
        break;
    }
    return true;
}

std::optional<RemoteControlEvent> RemoteControlService::prepareForInjection(const RemoteControlEvent& event,
                                                                            double left, double top, double width,
                                                                            double height)
{
    switch (event.kind()) {
    case RemoteControlKind::pointerMove:
    case RemoteControlKind::pointerDown:
    case RemoteControlKind::pointerUp: {
        // Missing positions count as 0, as the host reads them.
        const double x = left + event.x().value_or(0.0) * width;
        const double y = top + event.y().value_or(0.0) * height;
        // The host addresses the primary screen alone: a point of the shared
        // picture beyond it would be pinned to its edge, a click in the wrong place.
        constexpr double slack = 1e-9;
        if (x < -slack || x > 1 + slack || y < -slack || y > 1 + slack) {
            debugPrint(QStringLiteral("[RemoteControl] pointer outside the primary screen is not injected"));
            return std::nullopt;
        }
        return event.withPosition(x, y);
    }
    case RemoteControlKind::keyDown:
    case RemoteControlKind::keyUp: {
        const std::int64_t code = event.keyCode().value_or(0);
        if (remoteControlIsEditingKey(code))
            return event;
        if (code >= 0x20 && code <= 0xFFFF)
            return std::nullopt;  // the text event that comes with it types the character once
        if (event.kind() == RemoteControlKind::keyDown)
            debugPrint(QStringLiteral("[RemoteControl] key code ") + QString::number(code) +
                       QStringLiteral(" has no character and is not injected"));
        return std::nullopt;
    }
    case RemoteControlKind::text: {
        const QString text = remoteControlTypeableText(event.text().value_or(QString()));
        if (text.isEmpty())
            return std::nullopt;
        return RemoteControlEvent::textInput(text);
    }
    default: return event;
    }
}

}  // namespace casoru
