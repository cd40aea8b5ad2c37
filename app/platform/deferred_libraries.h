#pragma once
// The libraries of features used on demand (deferred_libraries.txt) load on
// the first call into them, not with the application: each library loaded at
// start costs the start its own loading and lengthens every symbol search
// after it.

#include <string>

namespace casoru {

// Loads them and binds every function of the list now, once per process
// (later calls answer the first one's outcome); `error` (if given) says which
// library or function was missing.
bool loadDeferredLibraries(std::string* error = nullptr);

}  // namespace casoru
