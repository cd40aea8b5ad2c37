#pragma once
// The libraries the WebRTC stack calls (tgowt_deferred_libraries.txt) load
// when the stack first runs, not with the program: every library the program
// starts with is searched by each symbol lookup of every library loaded after
// it, the GL driver's thousands before the first window included.

#include <string>

namespace casoru::peer::tgowt {

// Loads them and binds every function of the list, once per process; later
// calls answer the first one's outcome. On failure `error` (if given) says
// which library or function was missing.
bool loadDeferredLibraries(std::string* error = nullptr);

}  // namespace casoru::peer::tgowt
