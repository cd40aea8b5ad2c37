#include "app/shared/utils/text_hash.h"

namespace casoru {

std::uint32_t textHash(const QString& text)
{
    // One-at-a-time over the code units; unsigned arithmetic wraps modulo 2^32.
    std::uint32_t h = 0;
    for (const QChar unit : text) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFFu;
    return h == 0 ? 1u : h;
}

}  // namespace casoru
