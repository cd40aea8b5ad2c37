/*
 * Turns line states and events into text, makes changed copies of a line and hashes lines. Both
 * toString() functions build on the name functions and share phoneLineNumberText(), so an absent
 * number reads the same in each. Everything here works on plain values and keeps no state between
 * calls.
 */
#include "app/features/phone_lines/data/phone_line.h"

#include <QHashFunctions>

namespace casoru {

QString phoneLineStateName(PhoneLineState state)
{
    switch (state) {
    case PhoneLineState::idle: return QStringLiteral("idle");
    case PhoneLineState::ringing: return QStringLiteral("ringing");
    case PhoneLineState::inCall: return QStringLiteral("inCall");
    case PhoneLineState::offline: return QStringLiteral("offline");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it then
    // reads as idle.
    return QStringLiteral("idle");
}

QString phoneLineEventTypeName(PhoneLineEventType type)
{
    switch (type) {
    case PhoneLineEventType::connected: return QStringLiteral("connected");
    case PhoneLineEventType::disconnected: return QStringLiteral("disconnected");
    case PhoneLineEventType::ringing: return QStringLiteral("ringing");
    case PhoneLineEventType::callStarted: return QStringLiteral("callStarted");
    case PhoneLineEventType::callEnded: return QStringLiteral("callEnded");
    }
    return QStringLiteral("connected");
}

PhoneLine PhoneLine::copyWith(PhoneLineState newState, std::optional<QString> newNumber, bool clearRemoteNumber) const
{
    PhoneLine next = *this;
    next.state = newState;
    if (clearRemoteNumber)
        next.remoteNumber.reset();
    else if (newNumber)
        next.remoteNumber = std::move(newNumber);
    return next;
}

namespace {
// An absent number prints as the word null, while a present but empty one prints as nothing.
QString phoneLineNumberText(const std::optional<QString>& number)
{
    return number ? *number : QStringLiteral("null");
}
}  // namespace

QString PhoneLine::toString() const
{
    return QStringLiteral("PhoneLine(id: ") + id + QStringLiteral(", label: ") + label + QStringLiteral(", adapter: ") +
        adapter + QStringLiteral(", state: ") + phoneLineStateName(state) + QStringLiteral(", remoteNumber: ") +
        phoneLineNumberText(remoteNumber) + QLatin1Char(')');
}

std::size_t qHash(const PhoneLine& line, std::size_t seed)
{
    // has_value() goes in because operator== tells an absent number from an empty one, though
    // value_or() makes both an empty string. Equal lines still hash alike for the same seed.
    return qHashMulti(seed, line.id, line.label, line.adapter, static_cast<int>(line.state),
                      line.remoteNumber.has_value(), line.remoteNumber.value_or(QString()));
}

QString PhoneLineEvent::toString() const
{
    return QStringLiteral("PhoneLineEvent(type: ") + phoneLineEventTypeName(type) + QStringLiteral(", line: ") +
        line.id + QStringLiteral(", number: ") + phoneLineNumberText(number) + QLatin1Char(')');
}

}  // namespace casoru
