/*
 * Support code for fuzz targets: it splits the input into parts, sets up the Qt application and
 * services once, runs pending events between inputs, and aborts with a message when a check fails.
 */
#include "fuzz/fuzz_target.h"

#include <QCoreApplication>

#include "app/core/service_registry.h"

#include <cstdio>
#include <cstdlib>

namespace casoru::fuzz {

void fail(const char* what, const char* file, int line)
{
    std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", file, line, what);
    std::fflush(stderr);
    std::abort();
}

quint8 Input::byte()
{
    if (atEnd())
        return 0;
    return quint8(bytes_.at(at_++));
}

QByteArray Input::line()
{
    if (atEnd())
        return {};
    qsizetype end = bytes_.indexOf('\n', at_);
    if (end < 0)
        end = bytes_.size();
    QByteArray part = bytes_.mid(at_, end - at_);
    // Steps over the newline. Without one this lands one past the size, which atEnd() allows for
    // with >=: "a\nb" gives "a", then "b" with at_ at 4 of 3.
    at_ = end + 1;
    return part;
}

QByteArray Input::rest()
{
    if (atEnd())
        return {};
    QByteArray part = bytes_.mid(at_);
    at_ = bytes_.size();
    return part;
}

void ensureApplication()
{
    if (!QCoreApplication::instance()) {
        // Both live as long as the fuzzing program.
        static int argc = 1;
        static char name[] = "casoru-fuzz";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    // A bare root: the system clock and each module's own state on first use.
    if (!ServiceRegistry::currentOrNull())
        ServiceRegistry::makeCurrent(new ServiceRegistry);
}

}  // namespace casoru::fuzz

namespace casoru::fuzz {

void drainEvents()
{
    // Repeated because handling one event may post another; the fixed count keeps events that
    // repost themselves from looping forever.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents() alone does not carry out deferred deletes, so they are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

}  // namespace casoru::fuzz
