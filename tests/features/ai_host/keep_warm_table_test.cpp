// The keep-warm table over the real preferences file: what a restart reads
// back, and stored text that must leave the table alone.
#include <gtest/gtest.h>

#include "app/features/ai_host/data/keep_warm_table.h"
#include "app/platform/preferences_store.h"
#include "tests/support/core_fixture.h"

namespace casoru {
namespace {

class KeepWarmTableTest : public testing::CoreFixture {};

TEST_F(KeepWarmTableTest, SurvivesReopeningTheStoreInInsertionOrder)
{
    KeepWarmTable table;
    table.set(QStringLiteral("ollama"), QStringLiteral("m"));
    table.set(QStringLiteral("lmstudio"), QStringLiteral("x"));
    // A replaced model keeps its backend's place.
    table.set(QStringLiteral("ollama"), QStringLiteral("n"));
    ASSERT_TRUE(table.save());
    EXPECT_EQ(prefs().getString(QStringLiteral("ai_host_keep_warm")),
              QStringLiteral(R"({"ollama":"n","lmstudio":"x"})"));

    PreferencesStore::resetInstance();
    KeepWarmTable reread;
    ASSERT_TRUE(reread.load());
    EXPECT_EQ(reread.entries(), table.entries());
    EXPECT_EQ(reread.models(), (QStringList{QStringLiteral("n"), QStringLiteral("x")}));
    EXPECT_EQ(reread.modelFor(QStringLiteral("lmstudio")), QStringLiteral("x"));
    EXPECT_EQ(reread.modelFor(QStringLiteral("vllm")), std::nullopt);
    EXPECT_EQ(reread.remove(QStringLiteral("ollama")), QStringLiteral("n"));
    EXPECT_EQ(reread.remove(QStringLiteral("ollama")), std::nullopt);
}

TEST_F(KeepWarmTableTest, StoredTextThatIsNoObjectLeavesTheTableAsItWas)
{
    const std::vector<std::pair<const char*, PreferencesStore::Json>> cases = {
        {"not JSON", "{ollama: m"},
        {"a list", R"(["ollama","m"])"},
        {"a text", R"("ollama")"},
        {"empty text", ""},
        {"nested too deeply", std::string(200, '[') + std::string(200, ']')},
        {"no text at all", PreferencesStore::Json{{"ollama", "m"}}},
    };
    for (const auto& [name, stored] : cases) {
        SCOPED_TRACE(name);
        KeepWarmTable table;
        table.set(QStringLiteral("ollama"), QStringLiteral("kept"));
        prefs().setValue(QStringLiteral("ai_host_keep_warm"), stored);
        EXPECT_FALSE(table.load());
        EXPECT_EQ(table.models(), QStringList{QStringLiteral("kept")});
    }
    prefs().remove(QStringLiteral("ai_host_keep_warm"));
    KeepWarmTable table;
    table.set(QStringLiteral("ollama"), QStringLiteral("kept"));
    EXPECT_FALSE(table.load());
    EXPECT_EQ(table.models(), QStringList{QStringLiteral("kept")});
}

TEST_F(KeepWarmTableTest, ValuesThatAreNoTextAreReadAsTheirJson)
{
    prefs().setString(QStringLiteral("ai_host_keep_warm"), QStringLiteral(R"({"ollama":7,"lmstudio":null,"b":"c"})"));
    KeepWarmTable table;
    table.set(QStringLiteral("old"), QStringLiteral("gone"));
    ASSERT_TRUE(table.load());
    EXPECT_EQ(table.entries(),
              (std::vector<KeepWarmTable::Entry>{{QStringLiteral("ollama"), QStringLiteral("7")},
                                                 {QStringLiteral("lmstudio"), QStringLiteral("null")},
                                                 {QStringLiteral("b"), QStringLiteral("c")}}));
}

}  // namespace
}  // namespace casoru
