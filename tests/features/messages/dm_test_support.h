#pragma once
// Small helpers of the direct-message rule tests: a local time zone for the
// length of a test, and instants written as UTC texts.

#include <QDateTime>
#include <QString>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace casoru::testing {

// Runs with the process's local time zone set to tz (POSIX form: "XYZ-3" is
// three hours ahead of UTC).
class ScopedLocalZone {
public:
    explicit ScopedLocalZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedLocalZone()
    {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedLocalZone(const ScopedLocalZone&) = delete;
    ScopedLocalZone& operator=(const ScopedLocalZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// Milliseconds since 1970 of an ISO-8601 UTC text ("2024-05-01T10:00:00Z").
inline qint64 utcMs(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

inline QDateTime utc(const char* iso)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs(iso), Qt::UTC);
}

}  // namespace casoru::testing
