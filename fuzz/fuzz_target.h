#pragma once
// A fuzz target is one function from bytes to nothing: it hands them to one
// reader of outside input the way the application does, and checks what that
// reader promises about its answer. The same function is built twice: into a
// libFuzzer program of its own (scripts/fuzz, clang with the fuzzer and the
// sanitizers), and into the suite's replay test, which feeds it every stored
// corpus entry and crash input.
//
//   CASORU_FUZZ_TARGET(lan_auth)
//   {
//       const casoru::fuzz::Input in(data, size);
//       ...
//       CASORU_FUZZ_CHECK(parsed->ts >= 0);
//       return 0;
//   }
//
// A target's name is its file's name under fuzz/targets/, its corpus folder's
// under fuzz/corpus/ and its crash folder's under fuzz/crashes/.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>

#ifdef CASORU_FUZZ_LIBFUZZER
#define CASORU_FUZZ_LIBFUZZER_ENTRY(name)                                                                              \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                                                 \
    {                                                                                                                  \
        ::casoru::fuzz::ensureApplication();                                                                           \
        return 0;                                                                                                      \
    }                                                                                                                  \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                            \
    {                                                                                                                  \
        return casoruFuzz_##name(data, size);                                                                          \
    }
#else
#define CASORU_FUZZ_LIBFUZZER_ENTRY(name)
#endif

// The body is a C++ function (a lambda or coroutine in it is named as in any
// other); the C entry point, which the replay test and libFuzzer call, only
// forwards to it.
#define CASORU_FUZZ_TARGET(name)                                                                                       \
    namespace casoru::fuzz::targets {                                                                                  \
    int name##Target(const uint8_t* data, size_t size);                                                                \
    }                                                                                                                  \
    extern "C" int casoruFuzz_##name(const uint8_t* data, size_t size)                                                 \
    {                                                                                                                  \
        return ::casoru::fuzz::targets::name##Target(data, size);                                                      \
    }                                                                                                                  \
    CASORU_FUZZ_LIBFUZZER_ENTRY(name)                                                                                  \
    int casoru::fuzz::targets::name##Target(const uint8_t* data, size_t size)

// A broken promise of the reader: the message and the place, then an abort,
// which libFuzzer keeps as a crash input and the replay test reports.
#define CASORU_FUZZ_CHECK(condition)                                                                                   \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::casoru::fuzz::fail(#condition, __FILE__, __LINE__);                                                      \
    } while (false)

namespace casoru::fuzz {

[[noreturn]] void fail(const char* what, const char* file, int line);

// The input, read from the front: a target splits it into the parts its
// reader takes (a header and a body, a topic and a payload).
class Input {
public:
    Input(const uint8_t* data, size_t size)
        : bytes_(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)))
    {}

    const QByteArray& all() const { return bytes_; }
    bool atEnd() const { return at_ >= bytes_.size(); }
    // One byte, 0 past the end.
    quint8 byte();
    // Up to the next '\n' (not included), or the rest.
    QByteArray line();
    // Everything not read yet.
    QByteArray rest();
    QString restText() { return QString::fromUtf8(rest()); }
    QString lineText() { return QString::fromUtf8(line()); }

private:
    QByteArray bytes_;
    qsizetype at_ = 0;
};

// The Qt application and the services root the readers expect (sockets,
// threads, the event loop, the clock). The suite has its own; a libFuzzer
// program makes them before its first input.
void ensureApplication();

// Runs what is ready on the event loop (queued resumptions, deferred
// deletes) without waiting, so an input leaves nothing behind for the next.
void drainEvents();

namespace detail {
template <class T>
QCoro::Task<> capture(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error, bool& done)
{
    try {
        value.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}

inline QCoro::Task<> capture(QCoro::Task<> task, std::exception_ptr& error, bool& done)
{
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    done = true;
}
}  // namespace detail

// Runs a task to its end on the event loop and answers its value, or
// rethrows its failure. (QCoro::waitFor never returns for a task that fails,
// nor for one that has already ended.)
template <class T>
T finish(QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
    auto running = detail::capture(std::move(task), value, error, done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void finish(QCoro::Task<> task)
{
    std::exception_ptr error;
    bool done = false;
    auto running = detail::capture(std::move(task), error, done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (error)
        std::rethrow_exception(error);
}

}  // namespace casoru::fuzz
