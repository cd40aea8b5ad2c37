#pragma once
// What the application knows about its own package.

#include <QString>

namespace casoru {

// The package's name ("casoru").
QString packageName();
// The package version ("1.0.0") and build number ("1").
QString packageVersion();
QString packageBuildNumber();
// "<version>+<build number>".
QString appVersionText();

}  // namespace casoru
