#pragma once
// What the application knows about its own package, and the platform's name
// as the backend reads it in records and payloads.

#include <QString>

namespace casoru {

// The platform word sent as data ("platform": ...): "linux" in this build.
QString platformName();

// The package version ("1.0.0") and build number ("1").
QString packageVersion();
QString packageBuildNumber();
// "<version>+<build number>".
QString appVersionText();

}  // namespace casoru
