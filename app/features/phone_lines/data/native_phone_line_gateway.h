#pragma once
// The gateway of a platform telephony service: "casoru/phone_lines" lists
// the lines and takes dial, answer and hang-up; "casoru/phone_lines/events"
// pushes what happens on them. Every answer is read leniently and a
// malformed line or event is dropped on its own. A host that serves neither
// channel (this desktop) lists no line, so the caller falls back to the
// simulated ones.
//
//   NativePhoneLineGateway native(messenger);   // nullptr: nobody serves it
//   QList<PhoneLine> lines = co_await native.listLines();

#include <memory>
#include <optional>

#include "app/features/phone_lines/data/phone_line.h"

namespace engine {
class BinaryMessenger;
class EventChannel;
class Value;
}  // namespace engine

namespace casoru {

class NativePhoneLineGateway final : public PhoneLineGateway {
    Q_OBJECT
public:
    static constexpr const char* kChannel = "casoru/phone_lines";
    static constexpr const char* kEventChannel = "casoru/phone_lines/events";
    static constexpr const char* kDefaultAdapter = "USB telephony adapter";

    // messenger: the host program's (nullptr: a messenger of its own that
    // nobody serves).
    explicit NativePhoneLineGateway(engine::BinaryMessenger* messenger, QObject* parent = nullptr);
    ~NativePhoneLineGateway() override;

    QCoro::Task<QList<PhoneLine>> listLines() override;
    QCoro::Task<> dial(QString lineId, QString number) override;
    QCoro::Task<> answer(QString lineId) override;
    QCoro::Task<> hangup(QString lineId) override;
    void dispose() override;
    bool isSimulated() const override { return false; }

    bool subscribed() const;

    // The readers of what the platform sends.
    static std::optional<PhoneLine> parseLine(const engine::Value& map);
    static PhoneLineState parseState(const engine::Value& word);
    static QList<PhoneLine> parseLines(const engine::Value& answer);
    static std::optional<PhoneLineEvent> parseEvent(const engine::Value& map);

protected:
    void ensureEvents() override;

private:
    QCoro::Task<> command(const char* method, QString lineId, std::optional<QString> number);

    std::unique_ptr<engine::BinaryMessenger> ownMessenger_;
    engine::BinaryMessenger* messenger_;
    std::unique_ptr<engine::EventChannel> events_;
    bool subscriptionOpened_ = false;
    bool disposed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace casoru
