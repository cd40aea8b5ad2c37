/*
 * Wraps the generated loader's C interface, a bool with its message in a fixed buffer, as a bool
 * with an optional std::string.
 */
#include "app/services/webrtc/tgowt_deferred_libraries.h"

#include <cstddef>

// Generated from tgowt_deferred_libraries.txt (cmake/deferred_libraries.cmake).
extern "C" bool casoru_tgowt_deferred_load(char* error, std::size_t size);

namespace casoru::peer::tgowt {

bool loadDeferredLibraries(std::string* error)
{
    char text[512] = {};
    const bool ok = casoru_tgowt_deferred_load(text, sizeof text);
    if (!ok && error)
        *error = text;
    return ok;
}

}  // namespace casoru::peer::tgowt
