#pragma once
// The name of the computer's local time zone as the system reports it for
// the zone in force at this moment on the application clock: the standard
// or the summer time's abbreviation ("CET" in January, "CEST" in July), not
// an offset. Schedules send it to the service with their times.

#include <QString>

namespace casoru {

QString localTimeZoneName();

}  // namespace casoru
