// The WebRTC library decodes H.264 with FFmpeg's codec library, and that is
// all it takes from it: the fifteen functions below. Linked as a dependency,
// the codec library brings some ninety more (every audio and video codec it
// was built with, and their graphics and font stacks) into the program's
// start and into the scope that every later library load searches, the GL
// driver's included: a tenth of a second before the first window. These
// definitions stand in for the library's own, load it the first time a call
// decodes H.264, and forward to it; without it, decoding H.264 fails as if
// the codec were missing and the call goes on with the others.
//
// Signatures follow FFmpeg 5 (libavcodec 59, libavutil 57), whose versioned
// symbols are asked for by name; their structures stay opaque here.

#include <dlfcn.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace {

struct FfmpegLibraries {
    void* avutil = nullptr;
    void* avcodec = nullptr;
};

const FfmpegLibraries& ffmpeg()
{
    static const FfmpegLibraries libraries = [] {
        FfmpegLibraries l;
        l.avutil = dlopen("libavutil.so.57", RTLD_NOW | RTLD_LOCAL);
        if (l.avutil)
            l.avcodec = dlopen("libavcodec.so.59", RTLD_NOW | RTLD_LOCAL);
        return l;
    }();
    return libraries;
}

template <typename Fn>
Fn avutilFunction(const char* name)
{
    void* lib = ffmpeg().avutil;
    return lib ? reinterpret_cast<Fn>(dlvsym(lib, name, "LIBAVUTIL_57")) : nullptr;
}

template <typename Fn>
Fn avcodecFunction(const char* name)
{
    void* lib = ffmpeg().avcodec;
    return lib ? reinterpret_cast<Fn>(dlvsym(lib, name, "LIBAVCODEC_59")) : nullptr;
}

// FFmpeg's AVERROR(ENOSYS).
constexpr int kUnavailable = -ENOSYS;

}  // namespace

extern "C" {

// libavutil

void* av_buffer_create(std::uint8_t* data, std::size_t size, void (*release)(void*, std::uint8_t*), void* opaque,
                       int flags)
{
    using Fn = void* (*)(std::uint8_t*, std::size_t, void (*)(void*, std::uint8_t*), void*, int);
    static const Fn fn = avutilFunction<Fn>("av_buffer_create");
    return fn ? fn(data, size, release, opaque, flags) : nullptr;
}

void* av_buffer_get_opaque(const void* buffer)
{
    using Fn = void* (*)(const void*);
    static const Fn fn = avutilFunction<Fn>("av_buffer_get_opaque");
    return fn ? fn(buffer) : nullptr;
}

void* av_frame_alloc()
{
    using Fn = void* (*)();
    static const Fn fn = avutilFunction<Fn>("av_frame_alloc");
    return fn ? fn() : nullptr;
}

void av_frame_free(void** frame)
{
    using Fn = void (*)(void**);
    static const Fn fn = avutilFunction<Fn>("av_frame_free");
    if (fn)
        fn(frame);
}

void av_frame_unref(void* frame)
{
    using Fn = void (*)(void*);
    static const Fn fn = avutilFunction<Fn>("av_frame_unref");
    if (fn)
        fn(frame);
}

int av_image_check_size(unsigned int width, unsigned int height, int logOffset, void* logContext)
{
    using Fn = int (*)(unsigned int, unsigned int, int, void*);
    static const Fn fn = avutilFunction<Fn>("av_image_check_size");
    return fn ? fn(width, height, logOffset, logContext) : kUnavailable;
}

// libavcodec

void* av_packet_alloc()
{
    using Fn = void* (*)();
    static const Fn fn = avcodecFunction<Fn>("av_packet_alloc");
    return fn ? fn() : nullptr;
}

void av_packet_free(void** packet)
{
    using Fn = void (*)(void**);
    static const Fn fn = avcodecFunction<Fn>("av_packet_free");
    if (fn)
        fn(packet);
}

void avcodec_align_dimensions(void* context, int* width, int* height)
{
    using Fn = void (*)(void*, int*, int*);
    static const Fn fn = avcodecFunction<Fn>("avcodec_align_dimensions");
    if (fn)
        fn(context, width, height);
}

void* avcodec_alloc_context3(const void* codec)
{
    using Fn = void* (*)(const void*);
    static const Fn fn = avcodecFunction<Fn>("avcodec_alloc_context3");
    return fn ? fn(codec) : nullptr;
}

// The codec id is an enum, passed as an int.
const void* avcodec_find_decoder(int codecId)
{
    using Fn = const void* (*)(int);
    static const Fn fn = avcodecFunction<Fn>("avcodec_find_decoder");
    return fn ? fn(codecId) : nullptr;
}

void avcodec_free_context(void** context)
{
    using Fn = void (*)(void**);
    static const Fn fn = avcodecFunction<Fn>("avcodec_free_context");
    if (fn)
        fn(context);
}

int avcodec_open2(void* context, const void* codec, void** options)
{
    using Fn = int (*)(void*, const void*, void**);
    static const Fn fn = avcodecFunction<Fn>("avcodec_open2");
    return fn ? fn(context, codec, options) : kUnavailable;
}

int avcodec_receive_frame(void* context, void* frame)
{
    using Fn = int (*)(void*, void*);
    static const Fn fn = avcodecFunction<Fn>("avcodec_receive_frame");
    return fn ? fn(context, frame) : kUnavailable;
}

int avcodec_send_packet(void* context, const void* packet)
{
    using Fn = int (*)(void*, const void*);
    static const Fn fn = avcodecFunction<Fn>("avcodec_send_packet");
    return fn ? fn(context, packet) : kUnavailable;
}

}  // extern "C"
