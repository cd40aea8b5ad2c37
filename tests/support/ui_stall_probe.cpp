/*
 * Finds out when the constructing thread's event loop stops turning and what was on its stack
 * meanwhile. A 1 ms timer stores the time in lastBeatNs_; watch(), on a thread of its own, opens a
 * stall when that time grows too old and signals the first thread to copy its return addresses
 * into a global slot. stop() joins the watcher and only then turns addresses into names, so
 * longestHeldBy() has nothing to match before it.
 */
#include "tests/support/ui_stall_probe.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace casoru::testing {
namespace {

// Also the weight of a sample in longestHeldBy(): 5 matching samples count as 10 ms.
constexpr int kStallProbeSampleEveryMs = 2;
constexpr int kStallProbeMaxFrames = 128;

// What the signal handler writes: a handler reaches only globals, and there
// is one probe at a time.
struct StallSampleSlot {
    void* frames[kStallProbeMaxFrames];
    std::atomic<int> depth{0};
    std::atomic<bool> done{false};
};
StallSampleSlot stallSampleSlot;
pthread_t stallProbeUiThread;
struct sigaction stallProbePreviousAction;

int stallSampleSignal()
{
    return SIGRTMIN + 7;
}

void onStallSampleSignal(int)
{
    // The interrupted code may be about to read errno, which backtrace() can change.
    const int saved = errno;
    stallSampleSlot.depth.store(backtrace(stallSampleSlot.frames, kStallProbeMaxFrames), std::memory_order_relaxed);
    // Pairs with the acquire load in watch(): a watcher that sees true also sees the frames and
    // the depth.
    stallSampleSlot.done.store(true, std::memory_order_release);
    errno = saved;
}

std::int64_t stallProbeNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Every function at pc, inlined ones included, innermost first.
QStringList stallFrameNames(void* pc)
{
    // A return address points past its call, possibly at the next line.
    void* at = static_cast<char*>(pc) - 1;
    QStringList names;
#if defined(__SANITIZE_ADDRESS__)
    char text[8192] = {};
    __sanitizer_symbolize_pc(at, "%f", text, sizeof text);
    for (const char* s = text; s < text + sizeof text && *s; s += std::strlen(s) + 1)
        names << QString::fromUtf8(s);
    // Dropping unknown names can leave the list empty, which sends the address on to dladdr below.
    names.removeAll(QStringLiteral("??"));
#endif
    if (names.isEmpty()) {
        Dl_info info{};
        if (dladdr(at, &info) && info.dli_sname) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            names << QString::fromUtf8(status == 0 && demangled ? demangled : info.dli_sname);
            std::free(demangled);
        }
    }
    return names;
}

}  // namespace

UiStallProbe::UiStallProbe(int sampleAfterMs) : sampleAfterMs_(sampleAfterMs)
{
    stallProbeUiThread = pthread_self();
    void* warm[4];
    backtrace(warm, 4);  // loads the unwinder now, never inside the handler
    struct sigaction action = {};
    action.sa_handler = &onStallSampleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(stallSampleSignal(), &action, &stallProbePreviousAction);

    // Without this first beat the watcher would take the whole steady clock count for a stall.
    lastBeatNs_.store(stallProbeNowNs());
    beat_.setTimerType(Qt::PreciseTimer);
    beat_.setInterval(1);
    QObject::connect(&beat_, &QTimer::timeout, &beat_, [this] { lastBeatNs_.store(stallProbeNowNs()); });
    beat_.start();
    // Started last: the handler has to be installed by now, as an unhandled real-time signal ends
    // the process.
    watcher_ = std::thread([this] { watch(); });
}

UiStallProbe::~UiStallProbe()
{
    stop();
}

// The last beat before a stall identifies it: while lastBeatNs_ equals startNs the stall goes on,
// and another value closes it. With sampleAfterMs_ 4 and a last beat at 100 ms, the first poll
// from 104 ms on opens a stall that starts at 100.
void UiStallProbe::watch()
{
    const std::int64_t sampleAfterNs = std::int64_t(sampleAfterMs_) * 1000000;
    std::int64_t nextSampleNs = 0;
    while (!stopping_.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        const std::int64_t beat = lastBeatNs_.load();
        const std::int64_t now = stallProbeNowNs();
        std::lock_guard hold(lock_);
        if (!stalls_.empty() && stalls_.back().endNs == 0 && stalls_.back().startNs != beat)
            stalls_.back().endNs = beat;  // the first beat after it
        if (now - beat < sampleAfterNs)
            continue;
        if (stalls_.empty() || stalls_.back().startNs != beat) {
            stalls_.push_back(Stall{beat, 0, {}});
            nextSampleNs = now;
        }
        if (now < nextSampleNs)
            continue;
        nextSampleNs = now + std::int64_t(kStallProbeSampleEveryMs) * 1000000;
        stallSampleSlot.done.store(false);
        if (pthread_kill(stallProbeUiThread, stallSampleSignal()) != 0)
            continue;
        // The limit costs a slow thread one sample and keeps stop() from waiting forever in
        // join().
        const std::int64_t giveUp = stallProbeNowNs() + 200 * 1000000LL;
        while (!stallSampleSlot.done.load(std::memory_order_acquire) && stallProbeNowNs() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        if (!stallSampleSlot.done.load(std::memory_order_acquire))
            continue;
        const int depth = stallSampleSlot.depth.load(std::memory_order_relaxed);
        Sample sample;
        sample.frames.assign(stallSampleSlot.frames, stallSampleSlot.frames + depth);
        stalls_.back().samples.push_back(std::move(sample));
    }
}

void UiStallProbe::stop()
{
    if (stopped_)
        return;
    stopped_ = true;
    stopping_.store(true);
    // From here on no other thread touches stalls_, so the rest runs without lock_, and watch()
    // can send no signal to the handler being replaced.
    watcher_.join();
    beat_.stop();
    sigaction(stallSampleSignal(), &stallProbePreviousAction, nullptr);
    // No later beat will close a stall that is still open, and an endNs of 0 would make its length
    // negative.
    if (!stalls_.empty() && stalls_.back().endNs == 0)
        stalls_.back().endNs = stallProbeNowNs();
    // Samples of one stall share most addresses, and looking up a name is slow.
    std::map<void*, QStringList> known;
    for (Stall& stall : stalls_) {
        for (Sample& sample : stall.samples) {
            for (void* pc : sample.frames) {
                auto it = known.find(pc);
                if (it == known.end())
                    it = known.emplace(pc, stallFrameNames(pc)).first;
                sample.names << it->second;
            }
        }
    }
}

// A sample counts once however many frames match, and stalls are not added up: 12 samples with 5
// matches in a 30 ms stall give ms 10 and stallMs 30. Without a match the result is all zeros.
UiStallProbe::Held UiStallProbe::longestHeldBy(const QStringList& names) const
{
    Held longest;
    for (const Stall& stall : stalls_) {
        Held here;
        here.stallMs = double(stall.endNs - stall.startNs) / 1e6;
        for (const Sample& sample : stall.samples) {
            const bool held = std::any_of(sample.names.begin(), sample.names.end(), [&](const QString& frame) {
                return std::any_of(names.begin(), names.end(),
                                   [&](const QString& name) { return frame.contains(name); });
            });
            if (!held)
                continue;
            here.ms += kStallProbeSampleEveryMs;
            if (here.stack.isEmpty())
                here.stack = sample.names;
        }
        if (here.ms > longest.ms)
            longest = here;
    }
    return longest;
}

double UiStallProbe::longestStallMs() const
{
    double longest = 0;
    for (const Stall& stall : stalls_)
        longest = std::max(longest, double(stall.endNs - stall.startNs) / 1e6);
    return longest;
}

int UiStallProbe::stalls() const
{
    return int(stalls_.size());
}

QString UiStallProbe::describe(const Held& held)
{
    QString out = QStringLiteral("held %1 ms of a %2 ms stall").arg(held.ms).arg(held.stallMs);
    for (const QString& frame : held.stack.mid(0, 40))
        out += QStringLiteral("\n    ") + frame;
    return out;
}

}  // namespace casoru::testing
