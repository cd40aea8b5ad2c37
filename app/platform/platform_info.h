#pragma once
// The operating system's name where the application sends it as data (the
// logout request, diagnostic records, sign-in telemetry): one function, so
// every record agrees.

#include <QString>

namespace casoru {

// "linux" on this build.
QString platformName();

}  // namespace casoru
