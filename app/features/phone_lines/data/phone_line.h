#pragma once
// A telephone line attached to this computer (through a USB telephony
// adapter), what happens on it, and the gateway through which lines are
// listed, watched and driven. Two gateways implement it: the native one
// over the platform's telephony channels and the simulated one with demo
// lines.
//
//   PhoneLine line{"sim-line-0", "Front desk", "Simulated USB telephony adapter"};
//   PhoneLine ringing = line.copyWith(PhoneLineState::ringing, "+44 20 7123456");
//   connect(&gateway.events(), &PhoneLineGateway::lineEvent, this, &Me::onEvent);

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <optional>

namespace casoru {

enum class PhoneLineState { idle, ringing, inCall, offline };
enum class PhoneLineEventType { connected, disconnected, ringing, callStarted, callEnded };

// "idle", "ringing", "inCall", "offline".
QString phoneLineStateName(PhoneLineState state);
// "connected", "disconnected", "ringing", "callStarted", "callEnded".
QString phoneLineEventTypeName(PhoneLineEventType type);

struct PhoneLine {
    QString id;
    QString label;
    QString adapter;
    PhoneLineState state = PhoneLineState::idle;
    std::optional<QString> remoteNumber;

    bool isBusy() const { return state == PhoneLineState::ringing || state == PhoneLineState::inCall; }
    // id, label and adapter never change; clearRemoteNumber wins over a
    // given number, and without either the old number stays.
    PhoneLine copyWith(PhoneLineState newState, std::optional<QString> newNumber = std::nullopt,
                       bool clearRemoteNumber = false) const;
    // "PhoneLine(id: …, label: …, adapter: …, state: …, remoteNumber: …)".
    QString toString() const;

    bool operator==(const PhoneLine&) const = default;
};

std::size_t qHash(const PhoneLine& line, std::size_t seed = 0);

struct PhoneLineEvent {
    PhoneLineEventType type = PhoneLineEventType::connected;
    PhoneLine line;  // in its state after the event
    std::optional<QString> number;

    // "PhoneLineEvent(type: …, line: <id>, number: …)".
    QString toString() const;
};

// Both gateways. Events are a signal any number of listeners connect to;
// events() opens whatever the gateway needs to deliver them, on first use.
class PhoneLineGateway : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<QList<PhoneLine>> listLines() = 0;
    // Each completes when the request is handed over.
    virtual QCoro::Task<> dial(QString lineId, QString number) = 0;
    virtual QCoro::Task<> answer(QString lineId) = 0;
    virtual QCoro::Task<> hangup(QString lineId) = 0;
    // Stops the gateway; no event follows.
    virtual void dispose() = 0;
    virtual bool isSimulated() const = 0;

    PhoneLineGateway& events()
    {
        ensureEvents();
        return *this;
    }

signals:
    void lineEvent(const casoru::PhoneLineEvent& event);

protected:
    virtual void ensureEvents() {}
};

}  // namespace casoru

Q_DECLARE_METATYPE(casoru::PhoneLine)
Q_DECLARE_METATYPE(casoru::PhoneLineEvent)
