#pragma once
// Two demo lines, "Front desk" and "Line 2", that ring now and then (every
// 12 to 25 s a tick: one in four takes a line offline or back, the others
// ring an idle line from a made-up "+44 20 7" number for 9 s), take dialled
// and answered calls that end by themselves after a while, and hang up on
// request. Every timer runs on the app's Clock; nothing fires after
// dispose().
//
//   SimulatedPhoneLineGateway sim;                       // the tick starts now
//   SimulatedPhoneLineGateway seeded(nullptr, [&](int n) { return int(rng() % n); });

#include <QMap>
#include <QStringList>

#include <functional>

#include "app/features/phone_lines/data/phone_line.h"

namespace casoru {

class ClockTimer;

class SimulatedPhoneLineGateway final : public PhoneLineGateway {
    Q_OBJECT
public:
    // A uniform whole number from 0 to n - 1.
    using RandomSource = std::function<int(int n)>;
    static constexpr const char* kAdapter = "Simulated USB telephony adapter";
    static constexpr qint64 kUnansweredRingMs = 9000;

    // random: none draws from the system's generator, unseeded.
    explicit SimulatedPhoneLineGateway(QObject* parent = nullptr, RandomSource random = {});
    ~SimulatedPhoneLineGateway() override;

    QCoro::Task<QList<PhoneLine>> listLines() override;
    QCoro::Task<> dial(QString lineId, QString number) override;
    QCoro::Task<> answer(QString lineId) override;
    QCoro::Task<> hangup(QString lineId) override;
    void dispose() override;
    bool isSimulated() const override { return true; }

    QList<PhoneLine> lines() const;
    bool disposed() const { return disposed_; }
    // Armed timers: the tick and one per line with a call under way.
    int activeTimers() const;

private:
    int r(int n);
    void scheduleNextRing();
    void maybeRingOrToggleOffline();
    void toggleOffline();
    QString fakeNumber();
    void endCall(const QString& lineId);
    void arm(const QString& lineId, qint64 ms, std::function<void()> action);
    void cancelLineTimer(const QString& lineId);
    void set(const PhoneLine& line);
    void emitEvent(PhoneLineEventType type, const QString& lineId, std::optional<QString> number);

    // The line of id, or nullptr.
    const PhoneLine* find(const QString& id) const;
    PhoneLineState stateOf(const QString& id) const;

    // In their order of creation; ids are unique.
    QList<PhoneLine> lines_;
    RandomSource random_;
    ClockTimer* tick_ = nullptr;
    QMap<QString, ClockTimer*> lineTimers_;
    bool disposed_ = false;
};

}  // namespace casoru
