#pragma once
// The WebRTC stack of this program. The stack's library comes as code that
// only an executable can hold (it is not position-independent), so its
// implementation (tgowt_*.cpp) is linked into the programs that make calls
// (the host program, the media tests) and exports one C entry there, which
// the application finds when it first needs the stack. A program without it
// gets a factory that says so on every connection or device it is asked for.
//
//   auto factory = makeProgramPeerFactory(cameras, {.networks = PeerStackOptions::Networks::outside});

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "app/services/webrtc/peer_connection.h"

namespace casoru::peer {

class CameraProvider;

struct PeerStackOptions {
    // Which of this computer's networks gather ICE candidates.
    enum class Networks {
        outside,             // every network but loopback
        outsideAndLoopback,  // loopback too
        loopbackOnly,        // loopback alone (two peers on one machine, tests)
    };
    // Where call sound comes from and goes to.
    enum class Sound {
        devices,   // the microphone and speakers through Qt Multimedia
        testTone,  // a generated tone in, the far side's sound handed to playoutTap
    };

    Networks networks = Networks::outside;
    Sound sound = Sound::devices;
    // testTone: the tone's pitch and loudness (16-bit peak).
    double toneHz = 440.0;
    int toneAmplitude = 6000;
    // testTone: every 10 ms block of mixed far-side sound (48 kHz mono), on
    // the library's audio thread.
    std::function<void(std::span<const std::int16_t> samples)> playoutTap;
    // While set, the stack's sockets send nothing and drop what arrives, as
    // when the network under a call goes away (tests cut a peer's path with
    // it); cleared, they carry packets again.
    std::shared_ptr<std::atomic<bool>> pathCut;
    // The desktop is one generated screen (a moving test pattern with a
    // clock) instead of this computer's: a demo peer shares it.
    bool syntheticScreen = false;
};

// The entry a program that carries the stack exports (C linkage, by name).
inline constexpr const char kPeerStackEntry[] = "casoru_make_peer_factory";
extern "C" {
using MakePeerFactoryEntry = PeerFactory* (*)(CameraProvider* cameras, const PeerStackOptions* options);
}

// The stack of the running program over cameras (not owned; it must outlive
// the factory), or the factory that refuses every call when the program
// carries none.
std::unique_ptr<PeerFactory> makeProgramPeerFactory(CameraProvider& cameras, PeerStackOptions options);

// Whether the running program carries the stack.
bool programCarriesPeerStack();

}  // namespace casoru::peer
