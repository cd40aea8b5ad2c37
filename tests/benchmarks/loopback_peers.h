#pragma once
// What the loopback call benchmarks share: two peer connections of one
// process joined by their candidates, a loop that runs the event queue until
// something holds, an await for the program's tasks, and the process's CPU
// time. Benchmarks only; nothing here asserts.

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <sys/resource.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/services/webrtc/peer_connection.h"

namespace casoru::bench {

// One end of a loopback call: its connection, the far end that takes its
// candidates, and the far side's video once it arrives.
struct LoopbackSide final : peer::PeerConnectionObserver {
    std::unique_ptr<peer::PeerConnection> pc;
    LoopbackSide* other = nullptr;
    std::shared_ptr<peer::MediaStreamTrack> video;
    bool connected = false;
    void onTrack(std::shared_ptr<peer::MediaStreamTrack> track,
                 std::vector<std::shared_ptr<peer::MediaStream>>) override
    {
        if (track->kind() == peer::MediaKind::video)
            video = track;
    }
    void onIceCandidate(const peer::IceCandidate& c) override { add(other, c); }
    static QCoro::Task<> add(LoopbackSide* to, peer::IceCandidate c)
    {
        try {
            co_await to->pc->addIceCandidate(c);
        } catch (const peer::PeerError&) {
        }
    }
    void onConnectionState(peer::PeerConnectionState s) override
    {
        connected = s == peer::PeerConnectionState::connected;
    }
    void onIceConnectionState(peer::IceConnectionState) override {}
    void onSignalingState(peer::SignalingState) override {}
    void onRenegotiationNeeded() override {}
};

inline bool spinUntil(const std::function<bool()>& done, int ms, int stepMs = 10)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
    return done();
}

template <typename T>
T await(QCoro::Task<T> task)
{
    std::optional<T> out;
    [](QCoro::Task<T> t, std::optional<T>& o) -> QCoro::Task<> { o.emplace(co_await t); }(std::move(task), out);
    spinUntil([&] { return out.has_value(); }, 30000);
    return std::move(*out);
}

inline void await(QCoro::Task<> task)
{
    bool done = false;
    [](QCoro::Task<> t, bool& d) -> QCoro::Task<> {
        co_await t;
        d = true;
    }(std::move(task), done);
    spinUntil([&] { return done; }, 30000);
}

inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace casoru::bench
