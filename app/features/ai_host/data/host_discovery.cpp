/*
 * Finds which AI backends this computer can offer and describes each as a JSON record. discover
 * asks the parts one after another: local engines over HTTP, command-line agents, speech tools,
 * then the edge models, and the records keep that order. Preferences decide whether engines and
 * agents, speech-to-text and text-to-speech are looked for, and a backend that does not answer or
 * is not installed simply adds no record. Two results outlive a call: voices_, filled once and
 * then reused, and ttsEngine_, which names the text-to-speech tool last chosen.
 */
#include "app/features/ai_host/data/host_discovery.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <chrono>
#include <exception>

#include "app/core/json_depth.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/platform/app_paths.h"
#include "app/platform/local_engine_bases.h"
#include "app/platform/preferences_store.h"
#include "app/platform/speech_recognizer_pocketsphinx.h"
#include "app/platform/tool_runner.h"
#include "app/shared/services/pinned_http_client.h"

namespace casoru {

namespace {

using Json = HostDiscovery::Json;

// A preference that was never stored gives byDefault: the language-model flag is read with true,
// the two speech flags with false, so speech is offered only once it is switched on.
bool serveFlag(const char* key, bool byDefault)
{
    return PreferencesStore::instance().getBool(QString::fromLatin1(key)).value_or(byDefault);
}

// Starting from an explicit array makes an empty list come out as [] and not as null.
Json textArray(const QStringList& texts)
{
    Json a = Json::array();
    for (const QString& t : texts)
        a.push_back(t.toStdString());
    return a;
}

// The three record builders each set exactly one of these to true.
Json caps(bool llm, bool stt, bool tts)
{
    Json c = Json::object();
    c["llm"] = llm;
    c["stt"] = stt;
    c["tts"] = tts;
    return c;
}

// Vision and stream are false in all the records; only tools differs between backends.
void tail(Json& record, bool tools)
{
    record["tools"] = tools;
    record["vision"] = false;
    record["stream"] = false;
}

// One item of an engine's list: an object gives its key's text (empty when
// missing or not a text), anything else its own text form.
QString itemName(const Json& item, const char* key)
{
    if (item.is_object()) {
        const auto it = item.find(key);
        if (it == item.end())
            return QString();
        return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    }
    if (item.is_string())
        return QString::fromStdString(item.get<std::string>());
    return QString::fromStdString(item.dump());
}

// Gives one name per item, so the result is as long as the engine's list.
QStringList mapList(const Json& list, const char* key)
{
    QStringList names;
    for (const Json& item : list)
        names.append(itemName(item, key));
    return names;
}

// The two parts are joined as plain text: the path brings its own leading slash, so the base must
// not end with one.
QUrl at(const QString& base, const char* path)
{
    return QUrl(base + QLatin1String(path));
}

}  // namespace

// Only the path of the acoustic model is kept here; whether the folder exists is checked at each
// voice discovery.
HostDiscovery::HostDiscovery()
    : http_(std::make_unique<PinnedHttpClient>()), pocketsphinxModel_(PocketsphinxRecognizer::defaultModel().acoustic)
{}

// Defined here because destroying http_ needs the complete PinnedHttpClient type.
HostDiscovery::~HostDiscovery() = default;

// The bases are read on each call and not kept. Both engines chat through the same OpenAI-style
// path, but they list their models at different ones, and lmstudio has no pull or delete address,
// which callers see as nullopt. The order here is also the order of probing and of the records.
QList<LocalEngine> HostDiscovery::engines()
{
    const LocalEngineBases bases = localEngineBases();
    const QString& ollama = bases.ollama;
    const QString& lmstudio = bases.lmStudio;
    return {
        LocalEngine{QStringLiteral("ollama"), at(ollama, "/api/tags"), at(ollama, "/v1/chat/completions"),
                    at(ollama, "/api/pull"), at(ollama, "/api/delete")},
        LocalEngine{QStringLiteral("lmstudio"), at(lmstudio, "/v1/models"), at(lmstudio, "/v1/chat/completions"),
                    std::nullopt, std::nullopt},
    };
}

std::optional<LocalEngine> HostDiscovery::engine(const QString& id)
{
    // The list is a temporary, so the match is returned as a copy and not as a reference into it.
    for (const LocalEngine& e : engines()) {
        if (e.id == id)
            return e;
    }
    return std::nullopt;
}

// None means the engine is not up; an empty list means it is up but names no models. A status of
// 503 or a body that is not JSON gives none, while status 200 with the body {} gives an empty
// list, and the callers count that engine as running. The parameters are taken by value because
// the coroutine still needs them after it suspends.
QCoro::Task<std::optional<QStringList>> HostDiscovery::probe(QString id, QUrl url)
{
    HttpRequest request;
    request.url = url;
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(kProbeLimitMs);
    options.maxBodyBytes = kMaxProbeBody;
    HttpResponse response;
    try {
        // Whatever the send throws counts as an engine that is not there, so one absent engine
        // does not end the whole discovery.
        response = co_await http_->send(request, options);
    } catch (...) {
        co_return std::nullopt;
    }
    if (response.status != 200)
        co_return std::nullopt;
    const Json body = parseJsonBounded(response.body);
    if (body.is_discarded())
        co_return std::nullopt;
    if (body.is_object()) {
        // An ollama answer without a "models" array is still tried for a "data" array below.
        if (id == QLatin1String("ollama")) {
            const auto models = body.find("models");
            if (models != body.end() && models->is_array())
                co_return mapList(*models, "name");
        }
        const auto data = body.find("data");
        if (data != body.end() && data->is_array())
            co_return mapList(*data, "id");
    }
    co_return QStringList();
}

QCoro::Task<QStringList> HostDiscovery::probeLocalEngines()
{
    QStringList up;
    // The list lives in the coroutine's frame for the whole loop, so e stays valid across the
    // co_await. The probes run one at a time, and the waits of engines that do not answer add up.
    for (const LocalEngine& e : engines()) {
        const std::optional<QStringList> models = co_await probe(e.id, e.probeUrl);
        if (models)
            up.append(e.id);
    }
    co_return up;
}

// Serves the HTTP engines, the agents and the edge models alike; kind and status tell them apart,
// and the capability is language model for all of them.
Json HostDiscovery::engineRecord(const QString& id, const QString& kind, const QString& status,
                                 const QStringList& models, bool tools)
{
    Json r = Json::object();
    r["id"] = id.toStdString();
    r["kind"] = kind.toStdString();
    r["status"] = status.toStdString();
    r["models"] = textArray(models);
    r["caps"] = caps(true, false, false);
    tail(r, tools);
    return r;
}

Json HostDiscovery::sttRecord(const QString& id, const QString& status, const QStringList& models,
                              const QStringList& languages)
{
    Json r = Json::object();
    r["id"] = id.toStdString();
    r["kind"] = "stt";
    r["status"] = status.toStdString();
    r["models"] = textArray(models);
    r["languages"] = textArray(languages);
    r["caps"] = caps(false, true, false);
    tail(r, false);
    return r;
}

// The status is always "running" and the models list always empty: a speech tool is chosen by
// voice, not by model.
Json HostDiscovery::ttsRecord(const QString& id, const QStringList& voices, const QStringList& languages, bool online)
{
    Json r = Json::object();
    r["id"] = id.toStdString();
    r["kind"] = "tts";
    r["status"] = "running";
    r["models"] = Json::array();
    r["voices"] = textArray(voices);
    r["languages"] = textArray(languages);
    r["online"] = online;
    r["caps"] = caps(false, false, true);
    tail(r, false);
    return r;
}

QCoro::Task<QList<Json>> HostDiscovery::discover()
{
    QList<Json> records;
    // Covers the engines and the agents together; the voice backends read their own flags in
    // discoverVoiceBackends.
    const bool serveLlm = serveFlag("ai_host_serve_llm", true);
    if (serveLlm) {
        for (const LocalEngine& e : engines()) {
            const std::optional<QStringList> models = co_await probe(e.id, e.probeUrl);
            // Tests the optional and not the list, so a running engine with no models installed
            // still gets a record.
            if (models)
                records.append(engineRecord(e.id, QStringLiteral("engine"), QStringLiteral("running"), *models, true));
        }
        const QList<Json> agents = co_await discoverCliAgents();
        records.append(agents);
    }
    const QList<Json> voice = co_await discoverVoiceBackends();
    records.append(voice);
    std::optional<Json> edge = co_await discoverEdgeBackend();
    if (edge)
        records.append(std::move(*edge));
    co_return records;
}

// An agent is listed as soon as its program is found. Its login state then decides the rest:
// logged in gives status "loggedin" and one model name, otherwise "installed" with no model, so a
// peer can show the agent without having anything to choose.
QCoro::Task<QList<Json>> HostDiscovery::discoverCliAgents()
{
    QList<Json> records;
    ExecutableFinder& finder = ExecutableFinder::instance();
    const std::optional<QString> claude = co_await finder.findClaudeBin();
    if (claude) {
        const bool in = ExecutableFinder::claudeLoggedIn();
        records.append(engineRecord(QStringLiteral("claude-cli"), QStringLiteral("cli"),
                                    in ? QStringLiteral("loggedin") : QStringLiteral("installed"),
                                    in ? QStringList{QStringLiteral("claude")} : QStringList(), false));
    }
    const std::optional<QString> codex = co_await finder.findCodexBin();
    if (codex) {
        const bool in = ExecutableFinder::codexLoggedIn();
        records.append(engineRecord(QStringLiteral("codex-cli"), QStringLiteral("cli"),
                                    in ? QStringLiteral("loggedin") : QStringLiteral("installed"),
                                    in ? QStringList{QStringLiteral("codex")} : QStringList(), false));
    }
    co_return records;
}

QCoro::Task<QList<Json>> HostDiscovery::discoverVoiceBackends()
{
    QList<Json> records;
    ExecutableFinder& finder = ExecutableFinder::instance();
    if (serveFlag("ai_host_serve_stt", false)) {
        bool whisper = false;
        const std::optional<QString> whisperBin = co_await finder.findWhisperBin();
        if (whisperBin) {
            // Finding the program is not enough. findWhisperModel passes over English-only files,
            // so a folder with just ggml-base.en.bin gives no whisper record and leaves the choice
            // to pocketsphinx below.
            if (findWhisperModel()) {
                // Reads the folders afresh and includes the English-only files. The list can be
                // empty if the model vanished since the check above, hence the "installed" status.
                const SpeechInventory inventory = whisperInventory();
                records.append(
                    sttRecord(QStringLiteral("whisper"),
                              inventory.models.isEmpty() ? QStringLiteral("installed") : QStringLiteral("running"),
                              inventory.models, inventory.languages));
                whisper = true;
            }
        }
        // Without a whisper engine the host's speech jobs fall back on the
        // pocketsphinx US English model, so it is offered as English-only
        // speech-to-text when that model is installed.
        if (!whisper && QFileInfo(pocketsphinxModel_).isDir())
            records.append(
                sttRecord(QStringLiteral("pocketsphinx"), QStringLiteral("running"), {}, {QStringLiteral("en")}));
    }
    if (serveFlag("ai_host_serve_tts", false)) {
        const std::optional<QString> edgeTts = co_await finder.findEdgeTtsBin();
        std::optional<QString> espeak;
        // Looked up only when edge-tts is missing, so at most one text-to-speech record is made
        // and ttsEngine_ agrees with it.
        if (!edgeTts)
            espeak = co_await finder.findEspeakBin();
        if (edgeTts) {
            ttsEngine_ = QStringLiteral("edge-tts");
            // May be empty when the voice list could not be read; the record is sent all the same,
            // with no voices and no languages.
            const QStringList voices = co_await edgeTtsVoices();
            // Takes the language and the part after its hyphen: "en-US-AriaNeural" gives "en-US".
            // The set keeps a locale shared by many voices from being listed more than once.
            static const QRegularExpression localePrefix(QStringLiteral("^([a-z]{2,3}-[A-Za-z0-9]+)"));
            QSet<QString> seen;
            QStringList languages;
            for (const QString& v : voices) {
                const QRegularExpressionMatch m = localePrefix.match(v);
                if (m.hasMatch() && !seen.contains(m.captured(1))) {
                    seen.insert(m.captured(1));
                    languages.append(m.captured(1));
                }
            }
            std::sort(languages.begin(), languages.end());
            records.append(ttsRecord(QStringLiteral("edge-tts"), voices, languages, true));
        } else if (espeak) {
            ttsEngine_ = QStringLiteral("espeak-ng");
            records.append(ttsRecord(QStringLiteral("espeak-ng"), {}, {QStringLiteral("en")}, false));
        } else {
            ttsEngine_.clear();
        }
    }
    co_return records;
}

QCoro::Task<std::optional<Json>> HostDiscovery::discoverEdgeBackend()
{
    // With no installed chat model there is no record at all, unlike a local engine, which is
    // listed even when its model list is empty.
    const QList<EdgeInstalledModel> models = co_await EdgeInventoryProbe::installedChatModels(catalogLoader_);
    if (models.isEmpty())
        co_return std::nullopt;
    QStringList ids;
    for (const EdgeInstalledModel& m : models)
        ids.append(m.id);
    co_return engineRecord(QStringLiteral("edge"), QStringLiteral("engine"), QStringLiteral("running"), ids, false);
}

// The order matters: findWhisperModel takes the first folder that holds a given name. An empty
// support path is left out, since QDir would read it as the current directory.
QStringList HostDiscovery::whisperModelDirs()
{
    QStringList dirs;
    const QString home = ExecutableFinder::home();
    dirs.append(home + QStringLiteral("/whisper.cpp/models"));
    const QString support = AppPaths::supportDir();
    if (!support.isEmpty())
        dirs.append(QDir(support).filePath(QStringLiteral("whisper_models")));
    return dirs;
}

const QStringList& HostDiscovery::multilingualCodes()
{
    static const QStringList codes{"en", "es", "fr", "de", "it", "pt", "nl", "ru", "zh",
                                   "ja", "ko", "ar", "fa", "tr", "hi", "pl", "uk", "sv"};
    return codes;
}

// The name outranks the folder: ggml-base.bin in the second folder wins over ggml-medium.bin in
// the first, because the outer loop runs over the names in order of preference. Only when none of
// these names exists anywhere is another file considered.
std::optional<QString> HostDiscovery::findWhisperModel()
{
    const QStringList dirs = whisperModelDirs();
    for (const char* name : {"ggml-small.bin", "ggml-base.bin", "ggml-medium.bin", "ggml-large-v3.bin",
                             "ggml-large-v3-turbo.bin", "ggml-tiny.bin"}) {
        for (const QString& dir : dirs) {
            const QString path = QDir(dir).filePath(QLatin1String(name));
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    // Takes any other ggml-*.bin, the first by name in the first folder that has one, such as
    // ggml-small-q5.bin. Names with ".en." are skipped because they serve English only.
    for (const QString& dir : dirs) {
        const QDir folder(dir);
        if (!folder.exists())
            continue;
        // An unreadable folder lists nothing: that folder adds no model, and
        // the other backends are still discovered.
        for (const QFileInfo& entry : folder.entryInfoList(QDir::Files, QDir::Name)) {
            const QString name = entry.fileName();
            if (name.startsWith(QLatin1String("ggml-")) && name.endsWith(QLatin1String(".bin")) &&
                !name.contains(QLatin1String(".en.")))
                return entry.absoluteFilePath();
        }
    }
    return std::nullopt;
}

SpeechInventory HostDiscovery::whisperInventory()
{
    // A set, so a file present in both folders is listed once. It has no fixed order, which is why
    // the names are sorted before use.
    QSet<QString> names;
    for (const QString& dir : whisperModelDirs()) {
        const QDir folder(dir);
        if (!folder.exists())
            continue;
        for (const QFileInfo& entry : folder.entryInfoList(QDir::Files)) {
            const QString name = entry.fileName();
            if (name.startsWith(QLatin1String("ggml-")) && name.endsWith(QLatin1String(".bin")))
                names.insert(name);
        }
    }
    SpeechInventory inventory;
    inventory.models = QStringList(names.begin(), names.end());
    std::sort(inventory.models.begin(), inventory.models.end());
    // One multilingual file is enough to offer all the codes: ggml-base.en.bin beside
    // ggml-tiny.bin gives the full list, ggml-base.en.bin alone gives just "en". An empty list of
    // models also gives "en".
    const bool multilingual = std::any_of(inventory.models.begin(), inventory.models.end(),
                                          [](const QString& n) { return !n.contains(QLatin1String(".en.")); });
    inventory.languages = multilingual ? multilingualCodes() : QStringList{QStringLiteral("en")};
    return inventory;
}

// Runs the tool at most until a first result is stored in voices_, then answers copies of that
// list for as long as this object lives.
QCoro::Task<QStringList> HostDiscovery::edgeTtsVoices()
{
    if (voices_)
        co_return QStringList(*voices_);
    const std::optional<QString> bin = co_await ExecutableFinder::instance().findEdgeTtsBin();
    // Checked again because another call may have filled the list while this one was suspended in
    // the lookup.
    if (voices_)
        co_return QStringList(*voices_);
    if (!bin) {
        voices_ = QStringList();
        co_return QStringList(*voices_);
    }
    // Counts the runs started, failed ones included; answers from the stored list and a missing
    // program do not count.
    ++voiceListRuns_;
    ToolCommand command{*bin, {QStringLiteral("--list-voices")}};
    command.timeLimitMs = kVoiceListLimitMs;
    command.maxOutputBytes = 1024 * 1024;
    QStringList names;
    bool failed = false;
    try {
        const ToolResult result = co_await ToolRunner::run(command);
        // A timeout or a non-zero exit code discards the whole output, so a list cut short is
        // never taken for a complete one.
        failed = result.timedOut || result.exitCode != 0;
        if (!failed) {
            // Picks the voice names out of the tool's table: "en-US-AriaNeural" matches, while a
            // heading or a row of dashes does not.
            static const QRegularExpression voice(QStringLiteral("^[a-z]{2,3}-[A-Za-z0-9]+-.+Neural$"));
            static const QRegularExpression space(QStringLiteral("\\s+"));
            for (const QString& raw : result.standardOutputText().split(QLatin1Char('\n'))) {
                const QString line = raw.trimmed();
                if (line.isEmpty())
                    continue;
                // The first column is the name. The line was trimmed before, as leading spaces
                // would make this first section empty.
                const QString token = line.section(space, 0, 0);
                if (voice.match(token).hasMatch())
                    names.append(token);
                // Equality is enough because each line adds at most one name.
                if (names.size() == kMaxVoices)
                    break;
            }
        }
    } catch (...) {
        failed = true;
    }
    // The list is kept even when empty: a voice service that could not be
    // reached is not asked again in this run.
    if (!voices_)
        voices_ = failed ? QStringList() : names;
    // Answers the stored list and not names: when two calls overlap, the first to finish sets it
    // and both return the same voices.
    co_return QStringList(*voices_);
}

}  // namespace casoru
