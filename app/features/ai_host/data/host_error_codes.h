#pragma once
// The words the AI host answers a failed job with (the second argument of
// ChatError). The asking device matches on them to tell the user what to do
// ("sign the agent in", "install a model"), so they are a protocol: spelt
// once here and never composed by hand at a call site. A failure that has no
// code travels as its own text.
//
//   co_await sendError(id, HostErrorCodes::backendUnavailable(backend));
//   co_await sendError(id, QString::fromLatin1(HostErrorCodes::kNoModelInstalled));

#include <QString>

namespace casoru::HostErrorCodes {

inline constexpr const char* kBackendUnavailablePrefix = "backend_unavailable:";
inline constexpr const char* kNoModelInstalled = "no_model_installed";
inline constexpr const char* kEnginePrefix = "engine ";
inline constexpr const char* kLoginRequired = "login_required";
inline constexpr const char* kCliExitPrefix = "cli exit ";
inline constexpr const char* kWhisperNotInstalled = "engine_not_installed:whisper";
inline constexpr const char* kNoMultilingualModel = "engine_not_installed:no_multilingual_model";
inline constexpr const char* kTtsNotInstalled = "engine_not_installed:tts";
inline constexpr const char* kEmptyAudio = "empty_audio";
inline constexpr const char* kEmptyText = "empty_text";
inline constexpr const char* kWhisperExitPrefix = "whisper exit ";
inline constexpr const char* kEdgeTtsExitPrefix = "edge_tts exit ";
inline constexpr const char* kEdgeTtsExitSuffix = " (needs internet; no offline TTS)";
inline constexpr const char* kEspeakExitPrefix = "espeak exit ";

// A chat turn for a backend that is neither an agent nor a loopback engine.
inline QString backendUnavailable(const QString& backend)
{
    return QLatin1String(kBackendUnavailablePrefix) + backend;
}
// The engine answered the chat request with a status other than 200.
inline QString engineStatus(int status)
{
    return QLatin1String(kEnginePrefix) + QString::number(status);
}
// A command-line agent ended with this exit code (-1 after its time-out).
inline QString cliExit(int code)
{
    return QLatin1String(kCliExitPrefix) + QString::number(code);
}
inline QString whisperExit(int code)
{
    return QLatin1String(kWhisperExitPrefix) + QString::number(code);
}
// edge-tts failed with no offline voice to fall back on.
inline QString edgeTtsExit(int code)
{
    return QLatin1String(kEdgeTtsExitPrefix) + QString::number(code) + QLatin1String(kEdgeTtsExitSuffix);
}
inline QString espeakExit(int code)
{
    return QLatin1String(kEspeakExitPrefix) + QString::number(code);
}

}  // namespace casoru::HostErrorCodes
