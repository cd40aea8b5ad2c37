/*
 * Turns engine kinds into names and back, and supplies an engine that is never ready. The lookup
 * by name walks the kind list and compares what the naming switch returns, so a new kind must be
 * added to both or it cannot be found again. The whisper engine's coroutines finish without
 * waiting for anything: preparing reports its sentence and answers no, and the others yield
 * nothing.
 */
#include "app/voice_assist/stt_engine.h"

namespace casoru {

QString sttEngineKindName(SttEngineKind kind)
{
    switch (kind) {
    case SttEngineKind::system:
        return QStringLiteral("system");
    case SttEngineKind::whisper:
        return QStringLiteral("whisper");
    case SttEngineKind::whisperCli:
        return QStringLiteral("whisperCli");
    case SttEngineKind::windowsUwp:
        return QStringLiteral("windowsUwp");
    case SttEngineKind::backendCloud:
        return QStringLiteral("backendCloud");
    }
    return {};
}

QString sttEngineKindText(SttEngineKind kind)
{
    return QStringLiteral("SttEngineKind.") + sttEngineKindName(kind);
}

QList<SttEngineKind> allSttEngineKinds()
{
    return {SttEngineKind::system, SttEngineKind::whisper, SttEngineKind::whisperCli, SttEngineKind::windowsUwp,
            SttEngineKind::backendCloud};
}

std::optional<SttEngineKind> sttEngineKindFromName(const QString& name)
{
    // The match is exact, case included: "whisperCli" finds its kind, while "whispercli" or an
    // empty name finds none.
    for (SttEngineKind kind : allSttEngineKinds())
        if (sttEngineKindName(kind) == name)
            return kind;
    return std::nullopt;
}

// --- the removed engine ------------------------------------------------------------------

QString WhisperSttEngine::removedText()
{
    return QStringLiteral(
        "On-device Whisper was removed from the app to keep the install small. Use the System speech engine here, "
        "or run Whisper on your computer / Hub.");
}

QCoro::Task<bool> WhisperSttEngine::ensureReady(TextHandler onError)
{
    // The handler is empty by default, and calling an empty std::function throws.
    if (onError)
        onError(removedText());
    co_return false;
}

QCoro::Task<QList<SttLocale>> WhisperSttEngine::locales()
{
    co_return QList<SttLocale>{};
}

QCoro::Task<> WhisperSttEngine::listen(ResultHandler)
{
    co_return;
}

QCoro::Task<> WhisperSttEngine::stop()
{
    co_return;
}

QCoro::Task<> WhisperSttEngine::cancel()
{
    co_return;
}

QCoro::Task<> WhisperSttEngine::dispose()
{
    co_return;
}

}  // namespace casoru
