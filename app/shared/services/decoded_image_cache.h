#pragma once
// The pictures this application keeps decoded or downloaded in memory to
// draw quickly (avatars, the cameras' face crops and pictures): each holder
// reports what it keeps and how to let it go, so the cache cleaning can
// measure them as one and empty them all. Emptying also has every window
// release what its scene graph can give back (textures of pictures no
// longer shown).
//
//   const int id = DecodedImageCache::add({[this] { return bytes(); }, [this] { dropAll(); }});
//   ...
//   DecodedImageCache::remove(id);              // with the holder
//   qint64 n = DecodedImageCache::totalBytes();
//   DecodedImageCache::clearAll();

#include <QtGlobal>

#include <functional>

namespace casoru {

class DecodedImageCache {
public:
    struct Source {
        std::function<qint64()> bytes;
        std::function<void()> clear;
    };
    // Answers the source's id for remove().
    static int add(Source source);
    static void remove(int id);
    static qint64 totalBytes();
    static void clearAll();
};

}  // namespace casoru
