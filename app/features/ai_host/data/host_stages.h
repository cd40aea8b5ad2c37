#pragma once
// The stage words of a job's progress (the second argument of
// HostJobProgress). Both this computer's screen and the asking device read
// them to draw a job's state, so every job sends one of these and nothing
// else.
//
//   co_await session.progress("ollama", QString::fromLatin1(HostStages::kPulling), detail);
//   if (HostStages::isTerminal(p.stage)) ...

#include <QLatin1String>
#include <QString>

namespace casoru::HostStages {

// An install or a model download is under way.
inline constexpr const char* kInstalling = "installing";
// The local MCP server is being started.
inline constexpr const char* kStarting = "starting";
// An Ollama model download; the detail is JSON with the status line and pct.
inline constexpr const char* kPulling = "pulling";
// One line printed by an agent's sign-in program.
inline constexpr const char* kLogin = "login";
inline constexpr const char* kDone = "done";
// The engine, and the requested model, can answer now.
inline constexpr const char* kReady = "ready";
inline constexpr const char* kError = "error";
// The person at this computer pressed "Deny".
inline constexpr const char* kDeclined = "declined";
// Cannot be installed automatically here; the detail says what to do.
inline constexpr const char* kManual = "manual";
// A speech or voice engine is missing and is not installed automatically.
inline constexpr const char* kNeedsInstall = "needs_install";
// The offline voice engine serves in place of the online one.
inline constexpr const char* kFallback = "fallback";

inline bool isError(const QString& stage)
{
    return stage == QLatin1String(kError);
}
// Work is under way and more progress will follow.
inline bool isRunning(const QString& stage)
{
    return stage == QLatin1String(kInstalling) || stage == QLatin1String(kPulling) || stage == QLatin1String(kLogin);
}
// The job has ended, one way or another.
inline bool isTerminal(const QString& stage)
{
    return stage == QLatin1String(kDone) || stage == QLatin1String(kReady) || stage == QLatin1String(kError) ||
        stage == QLatin1String(kDeclined) || stage == QLatin1String(kManual);
}

}  // namespace casoru::HostStages
