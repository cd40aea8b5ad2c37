#pragma once
// Locates the outside programs the AI host runs (speech engines, converters,
// command-line agents). On this system the lookup is the PATH, then a short
// list of well-known places. A remembered finder searches once per process
// and answers its outcome from then on; callers that ask while its first
// search is still running share that search rather than getting an early
// "none". forget() makes the next call search again (after an installer ran).
//
//   std::optional<QString> bin = co_await ExecutableFinder::instance().findWhisperBin();
//   ExecutableFinder::instance().forget(ExecutableFinder::Tool::whisperCli);

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>
#include <optional>

namespace casoru {

class ExecutableFinder {
public:
    enum class Tool { whisperCli, edgeTts, espeak, claude, codex, ffmpeg };

    static ExecutableFinder& instance();

    // The user's home: HOME, else USERPROFILE, else the empty text.
    static QString home(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

    // name looked up on PATH, then each non-blank candidate in order; only a
    // regular file that may be run counts.
    static std::optional<QString> resolveBin(const QString& name, const QStringList& candidates,
                                             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    // The candidate list of each tool (the PATH comes first).
    static QStringList candidatesFor(Tool tool, const QString& name, const QString& home);
    // The Python environment of the application's own that the text-to-speech
    // switch installs edge-tts into; its bin/edge-tts is the last candidate.
    static QString edgeTtsEnvironment();
    // The editor-extension copy of the claude program: sub-folders of
    // home/.vscode/extensions named "anthropic.claude-code-*", tried in
    // descending text order.
    static std::optional<QString> claudeFromEditorExtensions(const QString& home);

    QCoro::Task<std::optional<QString>> find(Tool tool);
    QCoro::Task<std::optional<QString>> findWhisperBin() { return find(Tool::whisperCli); }
    QCoro::Task<std::optional<QString>> findEdgeTtsBin() { return find(Tool::edgeTts); }
    QCoro::Task<std::optional<QString>> findEspeakBin() { return find(Tool::espeak); }
    QCoro::Task<std::optional<QString>> findClaudeBin() { return find(Tool::claude); }
    QCoro::Task<std::optional<QString>> findCodexBin() { return find(Tool::codex); }
    QCoro::Task<std::optional<QString>> findFfmpegBin() { return find(Tool::ffmpeg); }

    // The next call of that finder searches again. The espeak finder is kept:
    // nothing here installs it.
    void forget(Tool tool);
    // Answers path for that tool from now on without searching (a test's
    // machine has no whisper-cli, or has an ffmpeg it must not see).
    void assume(Tool tool, std::optional<QString> path) { slots_[tool] = Slot{true, std::move(path)}; }
    // How many searches ran (tests read it to see a shared search).
    int searches() const { return searches_; }

    // Sign-in presence only; no file is read.
    static bool claudeLoggedIn(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    static bool codexLoggedIn(const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

private:
    struct Slot {
        bool searched = false;
        std::optional<QString> path;
    };
    std::optional<QString> search(Tool tool) const;
    std::map<Tool, Slot> slots_;
    int searches_ = 0;
};

}  // namespace casoru
