/*
 * Builds catalog entries from the model collections that fixed owners publish on a model hub. load
 * answers from the cache in the preferences while that is fresh; otherwise it runs fetchFresh,
 * stores the result, and falls back to the stale cache if that fails. fetchFresh works in three
 * stages: the owners' collections, the items of each collection, then one file from each
 * repository's listing. Collection titles decide the platforms, and a repository whose collections
 * match no title row is not looked up. The body parsers throw on an answer of the wrong shape, and
 * the fetch helpers turn that into an empty optional, so one bad answer does not end the run.
 */
#include "app/local_ai/hf_collection_discovery.h"

#include <QHash>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/spawn.h"
#include "app/platform/app_config.h"
#include "app/platform/preferences_store.h"
#include "app/shared/services/pinned_http_client.h"
#include "app/shared/utils/url_builder.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;
using HubCollection = HfCollectionDiscovery::Collection;
using HubFile = HfCollectionDiscovery::FileCandidate;

// Answers are collected in this order, so it also settles the order of the entries.
constexpr std::array<const char*, 2> kHubOwners = {"litert-community", "google"};

// The text in contains must be lower case, because it is looked for in a lower-cased title.
struct HubTitleRow {
    const char* contains;
    std::array<const char*, 5> platforms;  // unused places are null
};

// Consulted in order; the first row the lower-cased title contains wins.
constexpr std::array<HubTitleRow, 6> kHubTitleTable = {{
    {"android models", {"android"}},
    {"ios models", {"ios"}},
    {"desktop models", {"windows", "macos", "linux"}},
    {"web models", {"web"}},
    {"gemma 3n preview", {"android", "ios", "windows", "macos", "linux"}},
    {"functiongemma", {"android", "ios", "windows", "macos", "linux"}},
}};

// Turns the parser's discarded value into an exception, so callers go on to check only the
// document's shape.
Json parseHubAnswer(const QByteArray& body)
{
    QString why;
    Json doc = parseJsonBounded(body, &why);
    if (doc.is_discarded())
        throw HubAnswerError("the answer is not JSON: " + why.toStdString());
    return doc;
}

// A text member; anything else counts as empty text.
QString hubText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A byte count; anything but a number counts as 0, a fraction is cut, and a
// figure beyond any real file is held at the largest count.
qint64 hubSize(const Json& object)
{
    const auto it = object.find("size");
    if (it == object.end() || !it->is_number())
        return 0;
    // Tested before the signed case because is_number_integer is true for unsigned numbers too; a
    // value above the signed range would otherwise be converted wrongly.
    if (it->is_number_unsigned()) {
        const auto u = it->get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (it->is_number_integer())
        return it->get<qint64>();
    const double d = std::trunc(it->get<double>());
    // The bound is 2^63 as a double, the first value that does not fit. Written as a negation, the
    // test also catches NaN, whose cast would be undefined. So 1536.7 gives 1536 and 1e300 the
    // largest count.
    if (!(d < 9.2233720368547758e18))
        return std::numeric_limits<qint64>::max();
    // Negative sizes are passed on as they are; pickModelFile drops everything below 1.
    return d > -9.2233720368547758e18 ? qint64(d) : std::numeric_limits<qint64>::min();
}

// Expects a lower-case path. The mark must stand between a separator and a dot: "model_web.task"
// matches, "website.task" does not.
bool hubIsWebBuild(const QString& lowerPath)
{
    return lowerPath.contains(QLatin1String("-web.")) || lowerPath.contains(QLatin1String(".web.")) ||
        lowerPath.contains(QLatin1String("_web."));
}

// True only when the candidate is strictly better, so of two equal files the one listed first
// stays. A build that is not for the web beats a web build whatever the size or format.
bool hubBetterFile(const HubFile& candidate, const HubFile& choice)
{
    const bool candidateWeb = hubIsWebBuild(candidate.path.toLower());
    if (candidateWeb != hubIsWebBuild(choice.path.toLower()))
        return !candidateWeb;
    // Size counts only within one format: of two .task files of 500 and 300 bytes the second wins,
    // while a .litertlm of 900 bytes beats both.
    if (candidate.format == choice.format)
        return candidate.size < choice.size;
    return candidate.format == ModelFormat::litertlm;
}

// The address of a repository's page, or of a file below it, every part
// from the hub's answers one encoded segment.
UrlBuilder& hubAppendSegments(UrlBuilder& builder, const QString& slashSeparated)
{
    for (const QString& part : slashSeparated.split(QLatin1Char('/')))
        builder.segment(part);
    return builder;
}

// Makes an id of lower-case ASCII letters, digits and hyphens: "google/Gemma_3n.x" becomes
// "hf-google-gemma-3n-x". Each other UTF-16 unit, accented letters included, turns into one
// hyphen.
QString hfEntryId(const QString& repoId)
{
    QString id = QStringLiteral("hf-");
    id.reserve(3 + repoId.size());
    for (const QChar c : repoId) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
        id.append(kept ? c : QLatin1Char('-'));
    }
    return id.toLower();
}

// The order of the tests matters, since a name can contain several of the words. "functiongemma"
// also contains "gemma" and must be caught first, and a name with both "deepseek" and "qwen"
// counts as deepSeek. Expects lower case.
CatalogModelType hubModelType(const QString& lower)
{
    if (lower.contains(QLatin1String("functiongemma")))
        return CatalogModelType::hammer;
    if (lower.contains(QLatin1String("gemma")))
        return CatalogModelType::gemmaIt;
    if (lower.contains(QLatin1String("deepseek")))
        return CatalogModelType::deepSeek;
    if (lower.contains(QLatin1String("qwen")))
        return CatalogModelType::qwen;
    if (lower.contains(QLatin1String("llama")))
        return CatalogModelType::llama;
    return CatalogModelType::general;
}

// The first two cases return one task and ignore multimodal. Otherwise the list runs from chat to
// promptLab: a multimodal "gemma-3n-e2b" gets chat, askImage, audioScribe, promptLab.
QList<ModelTask> hubTasks(const QString& lower, bool multimodal)
{
    if (lower.contains(QLatin1String("functiongemma")))
        return {ModelTask::agentSkills};
    if (lower.contains(QLatin1String("embedding")) || lower.contains(QLatin1String("gecko")) ||
        lower.contains(QLatin1String("translate")))
        return {ModelTask::promptLab};
    QList<ModelTask> tasks{ModelTask::chat};
    if (multimodal)
        tasks.append(ModelTask::askImage);
    for (const char* audio : {"gemma-4", "gemma4", "gemma-3n", "gemma3n"}) {
        if (lower.contains(QLatin1String(audio))) {
            tasks.append(ModelTask::audioScribe);
            // One match is enough; going on could add the audio task twice for a name holding two
            // of the spellings.
            break;
        }
    }
    tasks.append(ModelTask::promptLab);
    return tasks;
}

// An address that cannot be built throws here, and the exception reaches the caller at its
// co_await, inside its try block. The client is held by reference and must outlive the task.
QCoro::Task<HttpResponse> hubGet(PinnedHttpClient& http, QUrl url, qint64 timeoutMs)
{
    if (!url.isValid())
        throw HubAnswerError("no hub address can be built for it");
    HttpRequest request;
    request.url = std::move(url);
    HttpSendOptions options;
    options.timeout = std::chrono::milliseconds(timeoutMs);
    HttpResponse response = co_await http.send(std::move(request), options);
    co_return response;
}

// An empty optional means the owner could not be listed; an empty list means it answered and has
// no usable collections. fetchFresh depends on the difference. The strings are taken by value
// because many such tasks are pending at once, each needing its own copy.
QCoro::Task<std::optional<QList<HubCollection>>> fetchOwnerCollections(PinnedHttpClient& http, QString hubBase,
                                                                       QString owner)
{
    std::optional<QList<HubCollection>> found;
    QString failure;
    try {
        const QUrl url =
            UrlBuilder(hubBase).path(QStringLiteral("/api/collections")).query(QStringLiteral("owner"), owner).build();
        const HttpResponse response = co_await hubGet(http, url, HfCollectionDiscovery::kCollectionsTimeoutMs);
        if (response.status != 200)
            throw HubAnswerError("HF collections list HTTP " + std::to_string(response.status));
        found = HfCollectionDiscovery::readCollections(response.body);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!found)
        debugPrint(QStringLiteral("HfDiscovery: collections for %1 failed — %2").arg(owner, failure));
    co_return found;
}

QCoro::Task<std::optional<QStringList>> fetchCollectionItems(PinnedHttpClient& http, QString hubBase, QString slug)
{
    std::optional<QStringList> items;
    QString failure;
    try {
        UrlBuilder builder(hubBase);
        builder.path(QStringLiteral("/api/collections"));
        // A slash in the slug starts a new path segment instead of being encoded into one.
        const QUrl url = hubAppendSegments(builder, slug).build();
        const HttpResponse response = co_await hubGet(http, url, HfCollectionDiscovery::kCollectionTimeoutMs);
        if (response.status != 200)
            throw HubAnswerError("HF collection " + slug.toStdString() + " HTTP " + std::to_string(response.status));
        items = HfCollectionDiscovery::readCollectionItems(response.body);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!items)
        debugPrint(QStringLiteral("HfDiscovery: collection %1 failed — %2").arg(slug, failure));
    co_return items;
}

QCoro::Task<std::optional<HubFile>> fetchModelFile(PinnedHttpClient& http, QString hubBase, QString repoId)
{
    std::optional<HubFile> file;
    QString failure;
    // An empty file alone is no failure, as a repository may hold nothing suitable. This flag
    // keeps such cases out of the log.
    bool failed = false;
    try {
        UrlBuilder builder(hubBase);
        builder.path(QStringLiteral("/api/models"));
        hubAppendSegments(builder, repoId).path(QStringLiteral("/tree/main"));
        const HttpResponse response = co_await hubGet(http, builder.build(), HfCollectionDiscovery::kTreeTimeoutMs);
        // A repository the hub will not list (gone, private) offers nothing.
        if (response.status == 200)
            file = HfCollectionDiscovery::pickModelFile(response.body);
    } catch (...) {
        failed = true;
        failure = describeException(std::current_exception());
    }
    if (failed)
        debugPrint(QStringLiteral("HfDiscovery: tree fetch failed for %1 — %2").arg(repoId, failure));
    co_return file;
}

// An empty list is stored as well, so a run that found nothing is also not repeated until the
// cache ages. The document is set before its time, so a new time is not set beside an old
// document.
void writeDiscoveryCache(const QList<ModelEntry>& entries)
{
    auto& prefs = PreferencesStore::instance();
    prefs.setString(QString::fromLatin1(HfCollectionDiscovery::kCacheKey),
                    QString::fromUtf8(writeCatalogDocument(entries)));
    prefs.setInt(QString::fromLatin1(HfCollectionDiscovery::kCacheTimeKey), Clock::instance().nowMs());
}

}  // namespace

HfCollectionDiscovery::HfCollectionDiscovery()
    : HfCollectionDiscovery(appConfig().modelHubBaseUrl, appConfig().modelHubHostName)
{}

HfCollectionDiscovery::HfCollectionDiscovery(QString hubBase, QString hubHostName)
    : hubBase_(std::move(hubBase)), hubHostName_(std::move(hubHostName)), http_(std::make_unique<PinnedHttpClient>())
{}

// Defined here, where PinnedHttpClient is a complete type, as deleting the owned client requires.
HfCollectionDiscovery::~HfCollectionDiscovery() = default;

std::optional<QList<ModelEntry>> HfCollectionDiscovery::readCache(bool allowStale)
{
    const auto& prefs = PreferencesStore::instance();
    const std::optional<qint64> writtenAt = prefs.getInt(QString::fromLatin1(kCacheTimeKey));
    // Without a time the cache counts as absent, even when a stale one would do.
    if (!writtenAt)
        return std::nullopt;
    // An age of exactly kCacheFreshMs is still fresh, and so is a time in the future, as after the
    // clock was set back, because the difference is then negative.
    if (!allowStale && Clock::instance().nowMs() - *writtenAt > kCacheFreshMs)
        return std::nullopt;
    const std::optional<QString> document = prefs.getString(QString::fromLatin1(kCacheKey));
    if (!document)
        return std::nullopt;
    try {
        return readCatalogDocument(document->toUtf8(), CatalogSource::remote);
    } catch (const CatalogReadError&) {
        // A document that no longer reads as a catalog is treated like no cache, so load goes on
        // to fetch.
        return std::nullopt;
    }
}

QList<HubCollection> HfCollectionDiscovery::readCollections(const QByteArray& body)
{
    const Json doc = parseHubAnswer(body);
    if (!doc.is_array())
        throw HubAnswerError("the collections answer is not a JSON array");
    QList<HubCollection> out;
    for (const Json& element : doc) {
        if (!element.is_object())
            continue;
        HubCollection c{hubText(element, "slug"), hubText(element, "title")};
        // Both are needed later: the slug to fetch the items, the title to find the platforms. An
        // element lacking either is skipped without failing the list.
        if (!c.slug.isEmpty() && !c.title.isEmpty())
            out.append(std::move(c));
    }
    return out;
}

QStringList HfCollectionDiscovery::readCollectionItems(const QByteArray& body)
{
    const Json doc = parseHubAnswer(body);
    if (!doc.is_object())
        throw HubAnswerError("the collection answer is not a JSON object");
    QStringList ids;
    const auto items = doc.find("items");
    // A collection without an items array is an answer with no models, not a failure; only a
    // document that is no object throws.
    if (items == doc.end() || !items->is_array())
        return ids;
    for (const Json& item : *items) {
        if (!item.is_object() || hubText(item, "type") != QLatin1String("model"))
            continue;
        const QString id = hubText(item, "id");
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

// Picks at most one file in a single pass, holding the best so far. No value means that nothing in
// the listing was usable.
std::optional<HubFile> HfCollectionDiscovery::pickModelFile(const QByteArray& body)
{
    const Json doc = parseHubAnswer(body);
    if (!doc.is_array())
        throw HubAnswerError("the file listing is not a JSON array");
    std::optional<HubFile> choice;
    for (const Json& element : doc) {
        if (!element.is_object())
            continue;
        // The format starts as task and is raised to litertlm by the suffix below; a path with
        // neither suffix is skipped.
        HubFile candidate{hubText(element, "path"), hubSize(element), ModelFormat::task};
        const QString lower = candidate.path.toLower();
        // Builds for one vendor's accelerator or for the browser do not run here.
        if (candidate.size < 1 || lower.contains(QLatin1String(".qualcomm.")) ||
            lower.contains(QLatin1String(".mediatek.")) || lower.contains(QLatin1String("-web.")) ||
            lower.contains(QLatin1String(".web.")))
            continue;
        if (lower.endsWith(QLatin1String(".litertlm")))
            candidate.format = ModelFormat::litertlm;
        else if (!lower.endsWith(QLatin1String(".task")))
            continue;
        if (!choice || hubBetterFile(candidate, *choice))
            choice = std::move(candidate);
    }
    return choice;
}

// "Gemma 3n Preview" gives five platforms and "Android Models" one. No value means the title
// matches no row, and fetchFresh then takes no platforms from that collection.
std::optional<QStringList> HfCollectionDiscovery::titlePlatforms(const QString& title)
{
    const QString lower = title.toLower();
    for (const HubTitleRow& row : kHubTitleTable) {
        if (!lower.contains(QLatin1String(row.contains)))
            continue;
        QStringList words;
        for (const char* word : row.platforms) {
            if (word)
                words.append(QString::fromLatin1(word));
        }
        return words;
    }
    return std::nullopt;
}

std::optional<ModelEntry> HfCollectionDiscovery::buildEntry(const QString& repoId, const HubFile& file, bool multimodal,
                                                            const QSet<QString>& platforms, const QString& hubBase,
                                                            const QString& hubHostName)
{
    // Gives base/owner/name/resolve/main/path, with the slashes inside the file's path kept as
    // separators.
    UrlBuilder fileUrl(hubBase);
    hubAppendSegments(fileUrl, repoId).path(QStringLiteral("/resolve/main"));
    hubAppendSegments(fileUrl, file.path);
    UrlBuilder pageUrl(hubBase);
    hubAppendSegments(pageUrl, repoId);
    if (!fileUrl.isValid() || !pageUrl.isValid() || !fileUrl.build().isValid())
        return std::nullopt;

    // "google/gemma-3n" gives publisher "google" and name "gemma-3n"; an id without a slash
    // becomes the name, with publisher "unknown".
    const QStringList parts = repoId.split(QLatin1Char('/'));
    ModelEntry e;
    e.publisher = parts.size() >= 2 ? parts[0] : QStringLiteral("unknown");
    e.name = parts.size() >= 2 ? parts[1] : repoId;
    // The tests below see only the name, so a word in the publisher does not influence tasks,
    // modalities or model type.
    const QString lower = e.name.toLower();
    e.id = hfEntryId(repoId);
    e.description = QStringLiteral("Auto-discovered from %1/%2.").arg(hubHostName, repoId);
    e.tasks = hubTasks(lower, multimodal);
    e.modalities = {ModelModality::text};
    if (multimodal)
        e.modalities.append(ModelModality::image);
    if (lower.contains(QLatin1String("functiongemma")) || lower.contains(QLatin1String("hammer")))
        e.modalities.append(ModelModality::functionCalling);
    e.url = fileUrl.toString();
    // Rounded to the nearest unit, halves up: 1,572,864 bytes are 1.5 units and give 2, while
    // 300,000 bytes give 0.
    e.sizeMb = std::llround(double(file.size) / 1048576.0);
    e.minRamMb = 0;
    e.format = file.format;
    e.modelType = hubModelType(lower);
    e.platforms = QStringList(platforms.begin(), platforms.end());
    // A QSet has no fixed order; sorting gives the same platforms the same list on each run, in
    // the cached document too.
    e.platforms.sort();
    // Judged by the publisher's name alone; the hub is not asked.
    e.gated = e.publisher == QLatin1String("google");
    e.licenseName = QStringLiteral("See model page");
    e.licenseUrl = pageUrl.toString();
    e.source = CatalogSource::remote;
    return e;
}

QCoro::Task<QList<ModelEntry>> HfCollectionDiscovery::load()
{
    // The optional decides, not the list: a fresh but empty cache is returned without a request.
    if (auto fresh = readCache(false)) {
        QList<ModelEntry> cached = std::move(*fresh);
        co_return cached;
    }
    std::optional<QList<ModelEntry>> fetched;
    QString failure;
    try {
        QList<ModelEntry> entries = co_await fetchFresh();
        // Stored before the move below, which takes the contents out of entries. If storing
        // throws, fetched stays empty and the stale cache is used instead.
        writeDiscoveryCache(entries);
        fetched = std::move(entries);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (fetched) {
        QList<ModelEntry> entries = std::move(*fetched);
        co_return entries;
    }
    debugPrint(QStringLiteral("HfDiscovery: fetch failed: %1").arg(failure));
    // Age is ignored here, as an old list is preferred to none; with no readable cache the result
    // is an empty list.
    QList<ModelEntry> stale = readCache(true).value_or(QList<ModelEntry>());
    co_return stale;
}

// Single failures only thin out the result. It throws when no owner answers, or when there are
// collections and none can be read, so that load does not overwrite the cache with an empty list
// after an outage.
QCoro::Task<QList<ModelEntry>> HfCollectionDiscovery::fetchFresh()
{
    // Each stage's requests go out together; the next stage starts once
    // every one of them has answered.
    std::vector<QCoro::Task<std::optional<QList<HubCollection>>>> owners;
    // A QCoro task starts running when it is created, so this loop sends the requests and the next
    // one only collects the answers.
    for (const char* owner : kHubOwners)
        owners.push_back(fetchOwnerCollections(*http_, hubBase_, QString::fromLatin1(owner)));
    QList<HubCollection> collections;
    bool anyOwnerAnswered = false;
    // Waiting in the order of creation keeps the result independent of which answer arrives first.
    for (auto& owner : owners) {
        std::optional<QList<HubCollection>> listed = co_await owner;
        if (!listed)
            continue;
        anyOwnerAnswered = true;
        collections.append(*listed);
    }
    if (!anyOwnerAnswered)
        throw HubAnswerError("no owner's collections could be listed");

    std::vector<QCoro::Task<std::optional<QStringList>>> itemRequests;
    for (const HubCollection& c : std::as_const(collections))
        itemRequests.push_back(fetchCollectionItems(*http_, hubBase_, c.slug));
    QList<QStringList> items;
    bool anyCollectionAnswered = false;
    for (auto& request : itemRequests) {
        std::optional<QStringList> listed = co_await request;
        anyCollectionAnswered = anyCollectionAnswered || listed.has_value();
        // A failed collection still adds an empty list, because items[i] must belong to
        // collections[i] in the loop below.
        items.append(listed.value_or(QStringList()));
    }
    // Having no collections at all is a valid outcome and leads to an empty result, not an error.
    if (!collections.isEmpty() && !anyCollectionAnswered)
        throw HubAnswerError("no collection could be read");

    QStringList repoOrder;
    QHash<QString, QSet<QString>> platformsOf;
    QSet<QString> multimodal;
    for (qsizetype i = 0; i < collections.size(); ++i) {
        const QString lower = collections[i].title.toLower();
        // Checked before the platforms, so a collection whose title matches no platform row can
        // still mark its repositories as multimodal. The mark alone does not get a repository
        // looked up.
        if (lower.contains(QLatin1String("multi-modality"))) {
            for (const QString& id : std::as_const(items[i]))
                multimodal.insert(id);
        }
        const std::optional<QStringList> words = titlePlatforms(lower);
        if (!words)
            continue;
        for (const QString& id : std::as_const(items[i])) {
            auto it = platformsOf.find(id);
            // The first sighting fixes the repository's place in repoOrder, since a QHash keeps no
            // order, and ensures a single listing request. Later sightings only add platforms: a
            // repository in "Android Models" and "Desktop Models" becomes one entry for android,
            // linux, macos and windows.
            if (it == platformsOf.end()) {
                repoOrder.append(id);
                it = platformsOf.insert(id, {});
            }
            for (const QString& w : *words)
                it->insert(w);
        }
    }

    std::vector<QCoro::Task<std::optional<HubFile>>> trees;
    for (const QString& repo : std::as_const(repoOrder))
        trees.push_back(fetchModelFile(*http_, hubBase_, repo));
    QList<ModelEntry> entries;
    for (qsizetype i = 0; i < repoOrder.size(); ++i) {
        // trees was filled from repoOrder, so the same index names the repository this file
        // belongs to.
        std::optional<HubFile> file = co_await trees[size_t(i)];
        if (!file)
            continue;
        const QString& repo = repoOrder[i];
        // A repository for which no valid address can be built is left out, and the others are
        // still returned.
        if (auto entry =
                buildEntry(repo, *file, multimodal.contains(repo), platformsOf.value(repo), hubBase_, hubHostName_))
            entries.append(std::move(*entry));
    }
    co_return entries;
}

}  // namespace casoru
