#pragma once
// What the call screens' share entries and remote-control rows reach:
// starting, changing and stopping the own screen share (with the source
// picker), and asking for or releasing control of the peer's shared screen.
// This build shares no screen and controls none: the defaults say so, and a
// build that can replaces them in the composition root.
//
//   CallScreenShareActions& share = ServiceRegistry::current().get<CallScreenShareActions>();
//   if (!share.canShareScreen()) ...        // "Screen sharing is not available on this device"
//   std::optional<QString> id = co_await share.chooseSource(share.screenSourceId(), "Choose what to share");
//   co_await share.startScreenShare(*id);   // ScreenShareFailure carries a text for the user

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace casoru {

// A failure of the platform's capture that carries a sentence the user may
// read as it is.
class ScreenShareFailure : public std::runtime_error {
public:
    explicit ScreenShareFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

class CallScreenShareActions {
public:
    static constexpr const char* kNotAvailable = "Screen sharing is not available on this device";

    virtual ~CallScreenShareActions() = default;
    // Whether a share can start now, and what the user is told when not.
    virtual bool canShareScreen() const { return false; }
    virtual QString refusal() const { return QString::fromLatin1(kNotAvailable); }
    // The source being shared, if any.
    virtual std::optional<QString> screenSourceId() const { return std::nullopt; }
    // The source picker over the shareable screens and windows; nothing
    // when the user cancels.
    virtual QCoro::Task<std::optional<QString>> chooseSource(std::optional<QString> currentSourceId, QString title);
    virtual QCoro::Task<> startScreenShare(QString sourceId);
    virtual QCoro::Task<> switchScreenSource(QString sourceId);
    // Stops a running share (or starts one on the primary screen).
    virtual QCoro::Task<> toggleScreenShare();
};

class CallRemoteControlActions {
public:
    static constexpr const char* kNotAvailable = "Remote control is not available on this device";

    virtual ~CallRemoteControlActions() = default;
    // This side controls the peer's screen.
    virtual bool isControlling() const { return false; }
    // Asks the peer for control of its shared screen; false when this
    // build cannot control a screen (the caller tells the user).
    virtual QCoro::Task<bool> requestControl(QString peerId);
    // Releases control; false when there was nothing this build could release.
    virtual QCoro::Task<bool> stopControl();
};

}  // namespace casoru
