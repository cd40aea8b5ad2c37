#pragma once
// The car companion channel "casoru/car": a companion in the car asks for
// the devices, the climate and a spoken summary, switches sockets, runs the
// user's shortcuts, asks the assistant short questions and keeps a short
// conversation with it. Every answer is a map with text keys; answers meant
// for the driver carry a "spoken" sentence.
//
//   registerCarChannel(messenger);    // start-up, once
//   // companion: invokeMethod("ask", {"text": "turn off the heater"})
//   //   -> {"ok": true, "spoken": "Turned off Heater.", "source": "device"}
//
// The channel lives only inside this process: nothing opens a socket, bus
// name or file for it, and no caller is authenticated, so it takes turns only
// as "user" or "assistant" and passes a contact to the assistant as the
// question's subject, never as part of an instruction. The conversation and
// the car's chat room belong to the signed-in user: another account, or none,
// starts them afresh.

#include <QList>
#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

#include "app/features/car/domain/car_home_overview.h"
#include "engine/value.h"

namespace engine {
class BinaryMessenger;
}

namespace casoru {

inline constexpr const char* kCarChannelName = "casoru/car";

class IotCommandService;
class ShortcutRunner;
class ShortcutStore;

// A method name the channel does not know.
class UnknownCarMethod : public std::runtime_error {
public:
    explicit UnknownCarMethod(const QString& method)
        : std::runtime_error(("Unknown car method " + method).toStdString())
    {}
};

class CarChannel : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    static constexpr int kMaxTurns = 12;
    static constexpr int kSpokenMax = 400;
    static constexpr int kSpokenMinCut = 200;

    struct Turn {
        QString role;
        QString text;
    };

    CarChannel(IotCommandService& devices, ShortcutStore& shortcuts, ShortcutRunner& runner, QObject* parent = nullptr);
    static CarChannel& instance();

    // One call; fails with UnknownCarMethod for a name it does not know.
    QCoro::Task<Json> handle(QString method, engine::Value arguments);

    QList<Turn> history() const { return history_; }
    std::optional<QString> roomId() const { return roomId_; }

    // A map's "text", or the value itself as text; nothing gives "".
    static QString argText(const engine::Value& arguments);
    static QString textOf(const engine::Value* value);
    static engine::Value toValue(const Json& json);

private:
    QCoro::Task<Json> ask(QString text);
    QCoro::Task<std::optional<QString>> askAssistant(QString question);
    QCoro::Task<Json> initiateCall(QString contact);
    QCoro::Task<Json> setSocket(QString device, QString socket, bool on);
    QCoro::Task<> followAccount();
    void forget();
    bool recordTurn(const QString& role, const QString& text);

    IotCommandService& devices_;
    ShortcutStore& shortcuts_;
    ShortcutRunner& runner_;
    CarHomeOverview home_;
    QList<Turn> history_;
    std::optional<QString> roomId_;
    QString owner_;
};

// Installs the channel's handler on `messenger`.
void registerCarChannel(engine::BinaryMessenger* messenger);

}  // namespace casoru
