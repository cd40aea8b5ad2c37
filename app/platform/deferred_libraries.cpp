/*
 * Hands a fixed 512-byte buffer to the generated C loader and copies its text into the caller's
 * string only on failure.
 */
#include "app/platform/deferred_libraries.h"

#include <cstddef>

// Generated from deferred_libraries.txt (cmake/deferred_libraries.cmake).
extern "C" bool casoru_platform_deferred_load(char* error, std::size_t size);

namespace casoru {

bool loadDeferredLibraries(std::string* error)
{
    char text[512] = {};
    const bool ok = casoru_platform_deferred_load(text, sizeof text);
    if (!ok && error)
        *error = text;
    return ok;
}

}  // namespace casoru
