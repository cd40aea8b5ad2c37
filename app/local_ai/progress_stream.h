#pragma once
// A single-listener stream of percentages that ends with done or with one
// error. Events that arrive before anyone listens are held and handed over
// when the listener comes; cancelling only detaches the listener (the work
// behind the stream runs on). Nothing is delivered after the end.
//
//   auto [stream, sink] = ProgressStream::make();
//   sink->add(40); sink->close();                          // the producer
//   stream.listen([](int p) {...}, [](std::exception_ptr e) {...}, [] {...});
//   co_await stream.untilEnd(onValue);                     // or: throws the error

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace casoru {

struct ProgressStreamState;

// One event of a stream: a percentage, the error, or the end.
struct ProgressEvent {
    enum class Kind { value, error, done };
    Kind kind = Kind::done;
    int percent = 0;
    std::exception_ptr error;
};

class ProgressSink {
public:
    explicit ProgressSink(std::shared_ptr<ProgressStreamState> state) : state_(std::move(state)) {}
    void add(int percent);
    // The one error; the stream ends with it.
    void addError(std::exception_ptr error);
    void close();
    bool isClosed() const;

private:
    std::shared_ptr<ProgressStreamState> state_;
};

class ProgressStream {
public:
    using OnValue = std::function<void(int)>;
    using OnError = std::function<void(std::exception_ptr)>;
    using OnDone = std::function<void()>;

    static std::pair<ProgressStream, std::shared_ptr<ProgressSink>> make();

    // Throws std::logic_error when the stream has a listener already.
    void listen(OnValue onValue, OnError onError = {}, OnDone onDone = {});
    void cancel();
    // Listens until the end: returns on done, rethrows the error.
    QCoro::Task<> untilEnd(OnValue onValue = {});

private:
    explicit ProgressStream(std::shared_ptr<ProgressStreamState> state) : state_(std::move(state)) {}
    std::shared_ptr<ProgressStreamState> state_;
};

}  // namespace casoru
