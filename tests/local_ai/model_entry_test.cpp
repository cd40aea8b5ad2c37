// Reading and writing catalog elements: the lenient lists and names, the
// strict types that void a whole document, the writer's key order, and the
// memory estimate.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <limits>
#include <vector>

#include "app/local_ai/model_entry.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// Builds one valid catalog element, alters it key by key and checks what the reader makes of it.
// The reader has two manners: unknown words and unusable lists fall back to defaults, while a
// missing required key or a wrong type throws CatalogReadError. Most tests go through
// readCatalogElement(), which merges the given keys into the valid element and parses the result.
// The rest read or write whole documents, or check values derived from an entry, such as its
// memory estimate.
Json catalogElement(const Json& extra = Json::object())
{
    Json e{{"id", "m1"}, {"name", "Model one"}, {"url", "https://h/m1.task"}, {"sizeMb", 10}};
    // A key with a leading dash and a null value removes the key: {"-id", null} erases "id". A
    // null under a plain name is written as an explicit null, so missing and null can be tested
    // apart.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.value().is_null() && it.key().front() == '-')
            e.erase(it.key().substr(1));
        else
            e[it.key()] = it.value();
    }
    return e;
}

ModelEntry readCatalogElement(const Json& extra)
{
    return ModelEntry::fromJson(catalogElement(extra), CatalogSource::remote);
}

TEST(ModelEntryReader, ListsAndNamesFallBackInsteadOfFailing)
{
    struct Case {
        Json extra;
        QList<ModelTask> tasks;
    };
    // Unknown words become chat and are not merged, so "chat", "x" gives chat twice. Elements that
    // are not text are skipped, and when nothing remains, or the value is no list, the result is a
    // single chat.
    const std::vector<Case> cases{
        {Json{{"tasks", {"chat", "x"}}}, {ModelTask::chat, ModelTask::chat}},
        {Json{{"tasks", Json::array()}}, {ModelTask::chat}},
        {Json{{"tasks", "chat"}}, {ModelTask::chat}},
        {Json{{"tasks", {3, "tts", nullptr, "askImage"}}}, {ModelTask::tts, ModelTask::askImage}},
        {Json{{"tasks", {1, 2}}}, {ModelTask::chat}},
        {Json::object(), {ModelTask::chat}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readCatalogElement(c.extra).tasks, c.tasks) << c.extra.dump();

    EXPECT_EQ(readCatalogElement(Json{{"modalities", {"image", "smell"}}}).modalities,
              (QList<ModelModality>{ModelModality::image, ModelModality::text}));
    EXPECT_EQ(readCatalogElement(Json{{"modelType", "unheard"}}).modelType, CatalogModelType::gemmaIt);
    EXPECT_EQ(readCatalogElement(Json{{"modelType", "platform"}}).modelType, CatalogModelType::platform);
    EXPECT_EQ(readCatalogElement(Json::object()).format, ModelFormat::task);
    EXPECT_EQ(readCatalogElement(Json{{"format", "litertlm"}}).format, ModelFormat::litertlm);
    EXPECT_EQ(readCatalogElement(Json{{"format", "gguf"}}).format, ModelFormat::task);
    // Fractions are cut toward zero, not rounded down: -3.7 gives -3, where rounding down would
    // give -4.
    EXPECT_EQ(readCatalogElement(Json{{"sizeMb", 12.9}, {"minRamMb", -3.7}}).sizeMb, 12);
    EXPECT_EQ(readCatalogElement(Json{{"minRamMb", -3.7}}).minRamMb, -3);

    const QStringList all{"android", "ios", "windows", "macos", "linux"};
    EXPECT_EQ(readCatalogElement(Json::object()).platforms, all);
    // Only a list with at least one text element limits the platforms. Names are kept without
    // being checked, so "web" stays although it is not among the defaults.
    EXPECT_EQ(readCatalogElement(Json{{"platforms", "linux"}}).platforms, all);
    EXPECT_EQ(readCatalogElement(Json{{"platforms", {1, false}}}).platforms, all);
    EXPECT_EQ(readCatalogElement(Json{{"platforms", {"web", 2, "linux"}}}).platforms, (QStringList{"web", "linux"}));

    // For optional keys an explicit null reads the same as a missing key: three are null here, and
    // the description and licence address are absent.
    const ModelEntry bare =
        readCatalogElement(Json{{"publisher", nullptr}, {"gated", nullptr}, {"licenseName", nullptr}});
    EXPECT_EQ(bare.publisher, "");
    EXPECT_EQ(bare.description, "");
    EXPECT_FALSE(bare.gated);
    EXPECT_EQ(bare.licenseName, "See model card");
    EXPECT_EQ(bare.licenseUrl, std::nullopt);
    EXPECT_EQ(bare.minRamMb, 0);
    EXPECT_EQ(bare.source, CatalogSource::remote);
}

TEST(ModelEntryReader, AMissingRequiredKeyOrAWrongTypeMakesTheElementUnreadable)
{
    // A null is accepted for the optional publisher above but not for the required sizeMb. The
    // last two sizes are numbers, yet both lie above 9223372036854775807, the largest qint64, so
    // the range has to be checked before converting.
    for (const Json& extra :
         {Json{{"-id", nullptr}}, Json{{"-name", nullptr}}, Json{{"-url", nullptr}}, Json{{"-sizeMb", nullptr}},
          Json{{"id", 7}}, Json{{"sizeMb", "10"}}, Json{{"sizeMb", nullptr}}, Json{{"publisher", 3}},
          Json{{"description", false}}, Json{{"gated", "yes"}}, Json{{"minRamMb", "512"}}, Json{{"format", 1}},
          Json{{"modelType", Json::array()}}, Json{{"licenseUrl", Json::object()}}, Json{{"sizeMb", 1e300}},
          Json{{"sizeMb", 18446744073709551615ULL}}}) {
        EXPECT_THROW(readCatalogElement(extra), CatalogReadError) << extra.dump();
    }
    // Given directly, a value that is not an object is an error; inside a document the same kind
    // of element is merely skipped.
    EXPECT_THROW(ModelEntry::fromJson(Json::array(), CatalogSource::bundled), CatalogReadError);
}

TEST(ModelEntryReader, OneUnreadableElementVoidsTheDocument)
{
    const Json doc =
        Json::array({catalogElement(), 5, "text", catalogElement({{"id", "m2"}, {"url", "https://h/m2.task"}})});
    const QList<ModelEntry> entries = readCatalogDocument(doc.dump(), CatalogSource::bundled);
    ASSERT_EQ(entries.size(), 2);  // elements that are not objects are skipped
    EXPECT_EQ(entries[1].id, "m2");
    EXPECT_EQ(entries[1].source, CatalogSource::bundled);

    Json broken = doc;
    // Unlike the 5 and the "text", this element is an object, so its missing size throws and takes
    // the good entries with it.
    broken.push_back(catalogElement({{"-sizeMb", nullptr}}));
    EXPECT_THROW(readCatalogDocument(broken.dump(), CatalogSource::remote), CatalogReadError);
    for (const char* notACatalog : {"{\"id\": \"m1\"}", "not json", ""})
        EXPECT_THROW(readCatalogDocument(std::string_view(notACatalog), CatalogSource::remote), CatalogReadError)
            << notACatalog;
    // The brackets are balanced, so it is the depth that must be refused here and not the syntax.
    EXPECT_THROW(readCatalogDocument(std::string(200, '[') + std::string(200, ']'), CatalogSource::remote),
                 CatalogReadError);
}

TEST(ModelEntryWriter, WritesEveryKeyInOrderAndReadsBackTheSame)
{
    // The values differ from the reader's defaults, so a key the writer lost would come back as
    // its default and break the equality below.
    ModelEntry e = readCatalogElement(Json{{"tasks", {"tts", "stt"}},
                                           {"modalities", {"audio"}},
                                           {"minRamMb", 256},
                                           {"modelType", "platform"},
                                           {"platforms", {"linux"}},
                                           {"gated", true},
                                           {"licenseUrl", "https://h/licence"}});
    const Json written = e.toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    // The ordered JSON type keeps insertion order, so this list pins the order in which the writer
    // adds its keys. Publisher and description are written even though the element never had them.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "name", "publisher", "description", "tasks", "modalities", "url",
                                        "sizeMb", "minRamMb", "format", "modelType", "platforms", "gated",
                                        "licenseName", "licenseUrl"}));
    EXPECT_EQ(written["tasks"], Json({"tts", "stt"}));
    EXPECT_EQ(written["modelType"], "platform");
    EXPECT_EQ(written["format"], "task");
    // The source is not among the written keys; the caller supplies it on reading, and has to pass
    // the original one to get an equal entry.
    EXPECT_EQ(ModelEntry::fromJson(written, CatalogSource::remote), e);

    e.licenseUrl.reset();
    // An absent licence address is written as null instead of being left out, and reads back as
    // absent.
    EXPECT_TRUE(e.toJson()["licenseUrl"].is_null());
    const QList<ModelEntry> again = readCatalogDocument(writeCatalogDocument({e}), CatalogSource::remote);
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0], e);
}

TEST(ModelEntryDerived, RuntimeEstimateAndTaskSupport)
{
    struct Case {
        qint64 sizeMb, minRamMb, want;
    };
    // Without a minRamMb the estimate is one and a half times the size, rounded up: 2000 gives
    // 3000, 1 gives 2 and 3 gives 5. The larger stated minimums here are returned as they are,
    // even beside a negative size. For the largest qint64 the product would overflow, so the
    // result stays at that maximum.
    for (const Case& c :
         {Case{2000, 0, 3000}, Case{0, 512, 512}, Case{1, 0, 2}, Case{1, 4, 4}, Case{3, 0, 5}, Case{2000, 4096, 4096},
          Case{-5, 100, 100}, Case{std::numeric_limits<qint64>::max(), 0, std::numeric_limits<qint64>::max()}}) {
        ModelEntry e;
        e.sizeMb = c.sizeMb;
        e.minRamMb = c.minRamMb;
        EXPECT_EQ(e.estimatedRuntimeMb(), c.want) << c.sizeMb << "/" << c.minRamMb;
    }
    const ModelEntry e = readCatalogElement(Json{{"tasks", {"chat", "askImage"}}});
    EXPECT_TRUE(e.supports(ModelTask::askImage));
    EXPECT_FALSE(e.supports(ModelTask::tts));
}

TEST(ModelTaskNames, KeyWordsAndValueNamesDiffer)
{
    // Two spellings exist side by side. Catalog documents use the value name, as in "askImage",
    // and the key spelling is a separate set with its own parser.
    EXPECT_EQ(modelTaskKey(ModelTask::askImage), "ask_image");
    EXPECT_EQ(modelTaskName(ModelTask::askImage), "askImage");
    EXPECT_EQ(modelTaskText(ModelTask::objectDetection), "ModelTask.objectDetection");
    // Walks the full task list, so a task added with only one of its two spellings mapped back
    // fails here.
    for (ModelTask t : allModelTasks()) {
        EXPECT_EQ(modelTaskFromKey(modelTaskKey(t)), t);
        EXPECT_EQ(modelTaskFromName(modelTaskName(t)), t);
    }
    // The key parser does not accept the value name; mixing the two gives no task instead of a
    // silent match.
    EXPECT_EQ(modelTaskFromKey("askImage"), std::nullopt);
}

}  // namespace
}  // namespace casoru
