/*
 * Locates command-line tools by testing files directly and remembers each outcome per tool. find
 * calls search once for a tool, and search tries PATH, then the fixed places from candidatesFor,
 * and for claude also the editor's extension folders. The login tests stand apart from this: they
 * look at an environment and the disk on every call and keep nothing.
 */
#include "app/features/ai_host/data/executable_finder.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "app/core/service_registry.h"
#include "app/platform/app_paths.h"

namespace casoru {

namespace {

bool runnableFile(const QString& path)
{
    // isFile is needed as well, because folders usually carry the execute permission too. Both
    // tests follow links, so a link to a program counts.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Trimmed, so a variable holding only spaces counts as unset in the login tests.
QString envValue(const QProcessEnvironment& env, const QString& name)
{
    return env.value(name).trimmed();
}

}  // namespace

ExecutableFinder& ExecutableFinder::instance()
{
    return ServiceRegistry::current().state<ExecutableFinder>();
}

// HOME wins when both are set. The result is empty when neither is.
QString ExecutableFinder::home(const QProcessEnvironment& env)
{
    const QString h = env.value(QStringLiteral("HOME"));
    if (!h.isEmpty())
        return h;
    return env.value(QStringLiteral("USERPROFILE"));
}

std::optional<QString> ExecutableFinder::resolveBin(const QString& name, const QStringList& candidates,
                                                    const QProcessEnvironment& env)
{
    // The PATH is walked here rather than by a helper program: nothing is
    // started, so nothing can be fooled by the name.
    if (!name.isEmpty() && !name.contains(QLatin1Char('/'))) {
        // Empty parts are dropped, so "/usr/bin::/opt/bin" gives two folders and the working
        // directory is not searched through the gap.
        const QStringList dirs = env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        for (const QString& dir : dirs) {
            const QString path = QDir(dir).filePath(name);
            // Made absolute because a PATH entry may be relative, and the result would otherwise
            // depend on the working directory at the time of use. A candidate below is returned as
            // it was given, apart from trimming.
            if (runnableFile(path))
                return QFileInfo(path).absoluteFilePath();
        }
    }
    for (const QString& raw : candidates) {
        const QString candidate = raw.trimmed();
        if (candidate.isEmpty())
            continue;
        if (runnableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

QString ExecutableFinder::edgeTtsEnvironment()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("edge-tts-venv"));
}

// The order of each list is its priority, as resolveBin takes the first file that can be run. name
// matters only for espeak, which is looked up under two names; the other tools pass it empty.
QStringList ExecutableFinder::candidatesFor(Tool tool, const QString& name, const QString& home)
{
    switch (tool) {
    case Tool::whisperCli:
        return {home + QStringLiteral("/whisper.cpp/build/bin/whisper-cli"),
                home + QStringLiteral("/.local/bin/whisper-cli")};
    case Tool::edgeTts:
        return {home + QStringLiteral("/.local/bin/edge-tts"), QStringLiteral("/usr/local/bin/edge-tts"),
                edgeTtsEnvironment() + QStringLiteral("/bin/edge-tts")};
    case Tool::espeak: return {QStringLiteral("/usr/bin/") + name, QStringLiteral("/usr/local/bin/") + name};
    case Tool::claude:
        return {home + QStringLiteral("/.local/bin/claude"), home + QStringLiteral("/.npm-global/bin/claude"),
                QStringLiteral("/usr/local/bin/claude")};
    case Tool::codex:
        return {home + QStringLiteral("/.npm-global/bin/codex"), QStringLiteral("/usr/local/bin/codex"),
                home + QStringLiteral("/.local/bin/codex")};
    case Tool::ffmpeg: return {QStringLiteral("/usr/bin/ffmpeg"), QStringLiteral("/usr/local/bin/ffmpeg")};
    }
    return {};
}

std::optional<QString> ExecutableFinder::claudeFromEditorExtensions(const QString& home)
{
    const QDir extensions(home + QStringLiteral("/.vscode/extensions"));
    // Without the test for an empty home, the path would start at the root of the disk.
    if (home.isEmpty() || !extensions.exists())
        return std::nullopt;
    QStringList folders;
    for (const QFileInfo& entry : extensions.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (entry.fileName().startsWith(QLatin1String("anthropic.claude-code-")))
            folders.append(entry.absoluteFilePath());
    }
    // Plain text order, as the folders' names are compared elsewhere too:
    // "-1.0.9" sorts above "-1.0.10".
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return b < a; });
    // A folder without a runnable binary is passed over for the next one down, so the first in the
    // order need not win.
    for (const QString& folder : folders) {
        const QString bin = folder + QStringLiteral("/resources/native-binary/claude");
        if (runnableFile(bin))
            return bin;
    }
    return std::nullopt;
}

std::optional<QString> ExecutableFinder::search(Tool tool) const
{
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString h = home(env);
    switch (tool) {
    case Tool::whisperCli: return resolveBin(QStringLiteral("whisper-cli"), candidatesFor(tool, {}, h), env);
    case Tool::edgeTts: return resolveBin(QStringLiteral("edge-tts"), candidatesFor(tool, {}, h), env);
    case Tool::espeak:
        // espeak-ng is tried in every place before espeak is tried at all: espeak-ng in
        // /usr/local/bin wins over an espeak on PATH.
        for (const QString& name : {QStringLiteral("espeak-ng"), QStringLiteral("espeak")}) {
            if (auto found = resolveBin(name, candidatesFor(tool, name, h), env))
                return found;
        }
        return std::nullopt;
    case Tool::claude:
        if (auto found = resolveBin(QStringLiteral("claude"), candidatesFor(tool, {}, h), env))
            return found;
        return claudeFromEditorExtensions(h);
    case Tool::codex: return resolveBin(QStringLiteral("codex"), candidatesFor(tool, {}, h), env);
    case Tool::ffmpeg: return resolveBin(QStringLiteral("ffmpeg"), candidatesFor(tool, {}, h), env);
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> ExecutableFinder::find(Tool tool)
{
    // The search itself never waits, so a caller arriving while another's
    // call is under way finds the flag and the outcome set together: the
    // search runs once and all share its result.
    Slot& slot = slots_[tool];
    // A search that found nothing is remembered too, so a tool installed later stays unfound until
    // forget is called for it.
    if (!slot.searched) {
        slot.searched = true;
        ++searches_;
        slot.path = search(tool);
    }
    // A copy: the awaiter may move from what is returned.
    co_return std::optional<QString>(slot.path);
}

void ExecutableFinder::forget(Tool tool)
{
    // The outcome for espeak is kept: once searched, a later find gives the same result whatever
    // has been installed since.
    if (tool == Tool::espeak)
        return;
    Slot& slot = slots_[tool];
    slot.searched = false;
    slot.path.reset();
}

bool ExecutableFinder::claudeLoggedIn(const QProcessEnvironment& env)
{
    if (!envValue(env, QStringLiteral("CLAUDE_CODE_OAUTH_TOKEN")).isEmpty())
        return true;
    QString folder = env.value(QStringLiteral("CLAUDE_CONFIG_DIR"));
    if (folder.isEmpty())
        folder = home(env) + QStringLiteral("/.claude");
    // Only the file's presence is tested. It is not opened, so the result says nothing about
    // whether the login in it still works.
    return QFileInfo::exists(folder + QStringLiteral("/.credentials.json"));
}

// Follows the same steps as claudeLoggedIn: a non-blank key in the environment is enough,
// otherwise the file must exist in CODEX_HOME, or in .codex under the home folder when that is
// unset or empty.
bool ExecutableFinder::codexLoggedIn(const QProcessEnvironment& env)
{
    if (!envValue(env, QStringLiteral("OPENAI_API_KEY")).isEmpty())
        return true;
    QString folder = env.value(QStringLiteral("CODEX_HOME"));
    if (folder.isEmpty())
        folder = home(env) + QStringLiteral("/.codex");
    return QFileInfo::exists(folder + QStringLiteral("/auth.json"));
}

}  // namespace casoru
