#pragma once
// Where the checkout and the build lie. They are answered by one object of
// the test support library, so that no other test object carries a path of
// its own checkout and the compiler cache can share them between checkouts.
//
//   QImage(sourcePath("/tests/data/astronaut.png"));

#include <QString>

namespace casoru::testing {

QString sourcePath(const char* relative = "");  // under the checkout
QString buildPath(const char* relative = "");   // under the build folder
QString binPath(const char* relative = "");     // under the build's bin/

}  // namespace casoru::testing
