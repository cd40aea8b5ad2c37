#pragma once
// The computer's local time zone as the service needs it to run schedules:
// its IANA name ("Europe/Berlin", "America/Chicago"), never an
// abbreviation, which can name several zones ("CST" is Chicago's and
// Shanghai's) or only an offset ("+03"). "UTC" when the system names none.

#include <QString>

namespace casoru {

QString localTimeZoneName();

}  // namespace casoru
