// The local AI's preferences as pages and the model manager use them:
// choices per task with promotion to the other tasks an entry serves,
// trimmed prompts and catalog address, values of the wrong type read as
// absent, and measured memory figures.
#include <gtest/gtest.h>

#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/runtime_ram_store.h"
#include "app/platform/preferences_store.h"
#include "tests/support/core_fixture.h"

namespace casoru {
namespace {

using Json = nlohmann::ordered_json;

// The tests write through one side and read through the other: prefs() shows the raw keys and
// values behind what LocalAiPrefs stores, and lets a test plant values that class would not write
// itself.
class LocalAiPreferences : public casoru::testing::CoreFixture {
protected:
    LocalAiPrefs local;
};

// The fixed id tells the sources apart: "gemma-mm" in a test comes from a promotion, "vision-only"
// from a direct choice.
ModelEntry serving(std::initializer_list<ModelTask> tasks)
{
    ModelEntry e;
    e.id = QStringLiteral("gemma-mm");
    e.tasks = tasks;
    return e;
}

TEST_F(LocalAiPreferences, AChoiceIsPromotedToTheOtherTasksWithoutOne)
{
    local.setActiveModelAndPromote(serving({ModelTask::chat, ModelTask::askImage}), "chat");
    EXPECT_EQ(local.getActiveModel("chat"), "gemma-mm");
    EXPECT_EQ(prefs().getString("local_ai_active_model_ask_image"), "gemma-mm");

    // Replaces the promoted value, so the next promotion meets a choice it must leave alone and
    // fills only prompt_lab. The entry does not serve tts, which stays without a choice.
    local.setActiveModel("ask_image", "vision-only");
    local.setActiveModelAndPromote(serving({ModelTask::chat, ModelTask::askImage, ModelTask::promptLab}), "chat");
    EXPECT_EQ(local.getActiveModel("ask_image"), "vision-only");
    EXPECT_EQ(local.getActiveModel("prompt_lab"), "gemma-mm");
    EXPECT_EQ(local.getActiveModel("tts"), std::nullopt);

    // Without an argument this clears the chat choice only; choices promoted from it earlier
    // remain.
    local.clearActiveModel();
    EXPECT_EQ(local.getActiveModel("chat"), std::nullopt);
    EXPECT_EQ(local.getActiveModel("ask_image"), "vision-only");
    EXPECT_EQ(local.getActiveModel("prompt_lab"), "gemma-mm");
}

TEST_F(LocalAiPreferences, PromptsAndTheCatalogAddressAreKeptTrimmed)
{
    local.setDefaultPrompt(ModelTask::askImage, "  Describe the picture.  ");
    // This key ends in "askImage", while the active model's key ends in "ask_image". Changing
    // either spelling would lose the values already stored.
    EXPECT_EQ(prefs().getString("local_ai_default_prompt_askImage"), "Describe the picture.");
    EXPECT_EQ(local.getDefaultPrompt(ModelTask::askImage), "Describe the picture.");
    // A blank text removes the key instead of storing an empty string. A missing prompt reads as
    // "", a missing catalog address as std::nullopt.
    local.setDefaultPrompt(ModelTask::askImage, "   ");
    EXPECT_FALSE(prefs().contains("local_ai_default_prompt_askImage"));
    EXPECT_EQ(local.getDefaultPrompt(ModelTask::askImage), "");

    local.setRemoteCatalogUrl("  https://h/c.json ");
    EXPECT_EQ(prefs().getString("local_ai_remote_catalog_url"), "https://h/c.json");
    EXPECT_EQ(local.getRemoteCatalogUrl(), "https://h/c.json");
    local.setRemoteCatalogUrl("\t");
    EXPECT_FALSE(prefs().contains("local_ai_remote_catalog_url"));
}

// An integer, an array and a boolean stand where strings belong. The getters answer as if the key
// were missing and do not raise.
TEST_F(LocalAiPreferences, AValueOfAnotherTypeReadsAsAbsent)
{
    prefs().setInt("local_ai_remote_catalog_url", 42);
    prefs().setValue("local_ai_active_model_chat", Json::array({"a", "b"}));
    prefs().setBool("local_ai_default_prompt_chat", true);
    EXPECT_EQ(local.getRemoteCatalogUrl(), std::nullopt);
    EXPECT_EQ(local.getActiveModel("chat"), std::nullopt);
    EXPECT_EQ(local.getDefaultPrompt(ModelTask::chat), "");
    // A choice that cannot be read is none, so a promotion fills it.
    prefs().setValue("local_ai_active_model_ask_image", Json::object());
    local.setActiveModelAndPromote(serving({ModelTask::chat, ModelTask::askImage}), "chat");
    EXPECT_EQ(local.getActiveModel("ask_image"), "gemma-mm");
}

// The fraction and the digits in a string are dropped, not rounded or parsed. "d" has no stored
// value and gets no entry, and "unasked" is left out because readAll reports only the ids it was
// given.
TEST_F(LocalAiPreferences, OnlyWholeMemoryFiguresAreMeasurements)
{
    prefs().setInt("localai_runtime_ram_mb_a", 1800);
    prefs().setDouble("localai_runtime_ram_mb_b", 12.5);
    prefs().setString("localai_runtime_ram_mb_c", "900");
    prefs().setInt("localai_runtime_ram_mb_unasked", 5);
    const QHash<QString, qint64> measured = RuntimeRamStore::readAll({"a", "b", "c", "d"});
    EXPECT_EQ(measured, (QHash<QString, qint64>{{"a", 1800}}));
}

}  // namespace
}  // namespace casoru
