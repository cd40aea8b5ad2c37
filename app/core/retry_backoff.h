#pragma once
// How long to wait before the next attempt at something that keeps failing
// (a hub the backend refuses): the first wait as given, each next one twice
// as long up to a cap, and from the second on spread by up to a fifth either
// way, so that clients refused at the same moment do not all come back at
// the same moment.
//
//   RetryBackoff backoff(5000, 5 * 60 * 1000);
//   timer.start(backoff.next());   // after a failure: 5 s, then about 10, 20, 40 ... 300 s
//   backoff.reset();               // after a success

#include <QtGlobal>

namespace casoru {

class RetryBackoff {
public:
    RetryBackoff(qint64 firstMs, qint64 maxMs);

    // The wait before the next attempt; counts one more failure.
    qint64 next();
    // The wait next() would answer first again.
    void reset() { failures_ = 0; }
    int failures() const { return failures_; }

private:
    qint64 firstMs_;
    qint64 maxMs_;
    int failures_ = 0;
};

}  // namespace casoru
