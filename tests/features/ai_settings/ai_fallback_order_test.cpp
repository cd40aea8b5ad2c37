// The fallback order screen's state against the fake backend: the hop the
// configuration stands for when the chain is empty, the titles of hops whose
// computer or share is gone, what the add sheet offers and leaves out, the
// managed AI's switch, the bodies a save sends, a failed load and a failed
// save that keeps the edits, and two hops that look the same.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/features/ai_settings/presentation/ai_fallback_order_screen_state.h"
#include "tests/features/settings/account_fixture.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Stages a complete set of answers for loadNow(): an empty chain, a configuration naming ollama on
// h1, that one computer, no shares, and a backend that accepts saves. Tests replace single routes
// before loading, then read the state through its hop model, its add options and the last body
// saved.
class FallbackOrder : public AccountFixture {
protected:
    void SetUp() override
    {
        AccountFixture::SetUp();
        backend->route("GET", "/AiProvider/chain", FakeResponse::envelope(Json{{"chain", Json::array()}}));
        backend->route(
            "GET", "/AiProvider/config",
            FakeResponse::envelope(
                Json{{"provider", "local"}, {"hostDeviceId", "h1"}, {"backend", "ollama"}, {"model", "llama3.2"}}));
        backend->route("GET", "/AiProvider/hosts", FakeResponse::envelope(Json::array({desk()})));
        backend->route("GET", "/AiProvider/shared", FakeResponse::envelope(Json::array()));
        backend->route("PUT", "/AiProvider/chain", FakeResponse::envelope(Json{{"saved", true}}));
    }

    // The device id, backend and model match the configuration staged in SetUp(), so the
    // configured hop finds this computer and takes its name.
    static Json desk(bool online = true)
    {
        return Json{{"deviceId", "h1"},
                    {"name", "Desk"},
                    {"online", online},
                    {"backends", Json::array({Json{{"id", "ollama"}, {"kind", "engine"}, {"models", {"llama3.2"}}}})}};
    }
    // Sends disableManagedFallback in every answer, while the route staged in SetUp() leaves it
    // out; a missing flag reads as false.
    void chain(const Json& hops, bool disableManaged = false)
    {
        backend->route("GET", "/AiProvider/chain",
                       FakeResponse::envelope(Json{{"chain", hops}, {"disableManagedFallback", disableManaged}}));
    }
    // Reads one role from every row in the order shown. Values become text, so position 1 is
    // compared as "1".
    static QStringList column(const AiFallbackOrderScreenState& s, const char* role)
    {
        QStringList out;
        for (const QVariantMap& row : s.hopModel()->rows())
            out << row.value(QString::fromLatin1(role)).toString();
        return out;
    }
    // Joins both texts so that one comparison checks the wording, the number and the order of the
    // options.
    static QStringList optionTitles(const AiFallbackOrderScreenState& s)
    {
        QStringList out;
        for (const auto& o : s.addOptions())
            out << o.title + QStringLiteral(" | ") + o.subtitle;
        return out;
    }
    // Empty bytes mean nothing was saved. With several saves only the last one counts, which is
    // what the retry test needs.
    QByteArray savedBody() const
    {
        const auto sent = backend->requestsTo("PUT", "/AiProvider/chain");
        return sent.isEmpty() ? QByteArray() : sent.last().body;
    }
};

TEST_F(FallbackOrder, AnEmptyChainStartsWithTheConfiguredComputerAndSavesIt)
{
    AiFallbackOrderScreenState s;
    // The state reports loading from construction on, before any load has been started.
    EXPECT_TRUE(s.loading());
    runSync(s.loadNow());
    EXPECT_FALSE(s.loading());
    EXPECT_EQ(s.error(), "");
    // The chain holds nothing, so this row is built from the configuration: h1 gives the title
    // Desk, and backend and model give the subtitle.
    EXPECT_EQ(column(s, "title"), QStringList{"Desk"});
    EXPECT_EQ(column(s, "subtitle"), QStringList{"ollama · llama3.2"});
    EXPECT_EQ(column(s, "position"), QStringList{"1"});
    EXPECT_TRUE(s.alwaysManaged());

    QSignalSpy closed(&s, &AiFallbackOrderScreenState::closeRequested);
    runSync(s.saveNow());
    // The implied hop is written out as a real one, with keepModelLoaded filled in as false. The
    // switch is sent inverted: alwaysManaged() true becomes disableManagedFallback false.
    EXPECT_EQ(savedBody(),
              R"({"chain":[{"provider":"local","model":"llama3.2","hostDeviceId":"h1",)"
              R"("backend":"ollama","keepModelLoaded":false}],"disableManagedFallback":false})");
    EXPECT_EQ(shown, QStringList{"AI fallback order saved."});
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(s.saving());
}

TEST_F(FallbackOrder, EachHopIsNamedByWhatItUses)
{
    backend->route(
        "GET", "/AiProvider/shared",
        FakeResponse::envelope(Json::array({Json{{"id", "s1"}, {"ownerName", "Mia"}, {"displayName", "Mia's GPT"}}})));
    // The hosts hold only h1 and the shares only s1, so "gone" and "s9" fall back to general
    // titles. The last two hops, one without a provider and one with an empty provider, both read
    // as the managed AI.
    chain(Json::array({
        Json{{"provider", "local"}, {"hostDeviceId", "gone"}, {"backend", "lmstudio"}},
        Json{{"provider", "local"}, {"hostDeviceId", "h1"}},
        Json{{"provider", "shared"}, {"sharedProviderId", "s1"}},
        Json{{"provider", "shared"}, {"sharedProviderId", "s9"}},
        Json{{"provider", "openai"}, {"model", "gpt-4o"}},
        Json{{"provider", "deepseek"}},
        Json{{"model", "x"}},
        Json{{"provider", ""}},
    }));
    AiFallbackOrderScreenState s;
    runSync(s.loadNow());
    EXPECT_EQ(column(s, "title"),
              (QStringList{"Your computer", "Desk", "Mia's GPT", "Shared AI", "Openai", "Deepseek", "CaSORU AI",
                           "CaSORU AI"}));
    // Parts a hop lacks are left out along with their separator: openai shows its model after the
    // dot, deepseek has none. The second hop names neither backend nor model and falls back to
    // "Your computer".
    EXPECT_EQ(column(s, "subtitle"),
              (QStringList{"lmstudio", "Your computer", "Shared by Mia", "A provider shared with you",
                           "Bring-your-own · gpt-4o", "Bring-your-own", "Free managed AI (always available)",
                           "Free managed AI (always available)"}));
    EXPECT_EQ(column(s, "icon"),
              (QStringList{"assets/icons/ui/desktop.svg", "assets/icons/ui/desktop.svg", "assets/icons/ui/group.svg",
                           "assets/icons/ui/group.svg", "assets/icons/ui/cloud.svg", "assets/icons/ui/cloud.svg",
                           "assets/icons/ui/sparkle.svg", "assets/icons/ui/sparkle.svg"}));
    // A chain that holds the managed AI leaves the "always last" switch off.
    EXPECT_FALSE(s.alwaysManaged());
}

TEST_F(FallbackOrder, TheAddSheetOffersEnginesAndSharesNotYetListed)
{
    // Covers each kind of backend: engine and cli are offered, stt and tts are not. An engine
    // gives one option for each model, and claude-cli, which lists no models, gives a single
    // option titled by its id. The offline computer is still offered, with a note in its subtitle.
    const Json hosts = Json::array(
        {Json{{"deviceId", "h1"},
              {"name", "Desk"},
              {"online", true},
              {"backends",
               Json::array({Json{{"id", "ollama"}, {"kind", "engine"}, {"models", {"llama3.2", "qwen3"}}},
                            Json{{"id", "whisper"}, {"kind", "stt"}, {"models", {"base"}}},
                            Json{{"id", "edge-tts"}, {"kind", "tts"}}, Json{{"id", "claude-cli"}, {"kind", "cli"}}})}},
         Json{{"deviceId", "h2"},
              {"name", "Attic"},
              {"online", false},
              {"backends", Json::array({Json{{"id", "vllm"}, {"kind", "engine"}, {"models", {"mistral"}}}})}}});
    backend->route("GET", "/AiProvider/hosts", FakeResponse::envelope(hosts));
    backend->route(
        "GET", "/AiProvider/shared",
        FakeResponse::envelope(Json::array({Json{{"id", "s1"}, {"ownerName", "Mia"}, {"displayName", "Mia's GPT"}}})));
    AiFallbackOrderScreenState s;
    runSync(s.loadNow());
    // The configured llama3.2 on Desk is listed already; its other model is not.
    EXPECT_EQ(optionTitles(s),
              (QStringList{"qwen3 | Desk · ollama", "claude-cli | Desk · claude-cli",
                           "mistral | Attic · vllm (offline)", "Mia's GPT | Shared by Mia"}));
    // The managed AI is offered only with the switch off.
    s.setAlwaysManaged(false);
    // The four options above plus the managed AI, which comes last.
    ASSERT_EQ(s.addOptions().size(), 5);
    EXPECT_EQ(s.addOptions().last().kind, AiFallbackOrderScreenState::AddKind::managed);
    EXPECT_EQ(optionTitles(s).last(), "CaSORU AI | Free managed AI");

    // Each pick leaves the sheet, until nothing is left.
    for (int i = 0; i < 5; ++i) {
        // The sheet is opened anew before each pick, so index 0 is the first option still left:
        // qwen3, claude-cli, mistral, Mia's GPT, then the managed AI.
        const QVariantList offered = s.openAddSheet();
        ASSERT_FALSE(offered.isEmpty());
        s.addOption(0);
    }
    EXPECT_TRUE(s.openAddSheet().isEmpty());
    // Hops on a computer are titled by its name, so the three Desk rows can only be told apart by
    // the models and backends checked below.
    EXPECT_EQ(column(s, "title"), (QStringList{"Desk", "Desk", "Desk", "Attic", "Mia's GPT", "CaSORU AI"}));
    EXPECT_EQ(column(s, "position"), (QStringList{"1", "2", "3", "4", "5", "6"}));
    const QList<AiChainHop> hops = s.chainHops();
    EXPECT_EQ(hops[1].model, "qwen3");
    EXPECT_EQ(hops[2].model, std::nullopt);  // an engine without models
    EXPECT_EQ(hops[2].backend, "claude-cli");
    EXPECT_EQ(hops[4].sharedProviderId, "s1");
    // An index from an older sheet adds nothing.
    s.addOption(0);
    // Nothing is on offer any more, so index 0 is out of range and the six hops stay as they are.
    EXPECT_EQ(s.chainHops().size(), 6);
}

TEST_F(FallbackOrder, AChainWithTheManagedAiOffersItNoMoreAndAnEmptyOneCanLeaveItOut)
{
    chain(Json::array({Json{{"provider", "gemini"}, {"hasApiKey", true}}, Json{{"provider", "casoru"}}}));
    AiFallbackOrderScreenState s;
    runSync(s.loadNow());
    // The flag was sent as false; the casoru hop in the chain is what turns the switch off.
    EXPECT_FALSE(s.alwaysManaged());
    // With the switch off the managed AI would normally be offered, but here the chain holds it
    // already.
    for (const auto& o : s.addOptions())
        EXPECT_NE(o.kind, AiFallbackOrderScreenState::AddKind::managed) << o.title.toStdString();

    // Removing from the end keeps the next index valid: 1 takes casoru, 0 takes gemini, and the
    // third call finds an empty list and must do nothing.
    s.removeHop(1);
    s.removeHop(0);
    s.removeHop(0);  // nothing left to remove
    EXPECT_TRUE(s.chainHops().isEmpty());
    runSync(s.saveNow());
    // The switch stays off after the managed hop is removed, and the save neither refuses an empty
    // chain nor puts the configured computer back into it.
    EXPECT_EQ(savedBody(), R"({"chain":[],"disableManagedFallback":true})");
}

TEST_F(FallbackOrder, AChainSavedWithTheManagedAiOffOpensWithTheSwitchOff)
{
    chain(Json::array({Json{{"provider", "gemini"}, {"hasApiKey", true}}}), true);
    AiFallbackOrderScreenState s;
    runSync(s.loadNow());
    // No hop here is the managed AI, so the switch is off because of the stored flag alone.
    EXPECT_FALSE(s.alwaysManaged());
    s.setAlwaysManaged(true);
    // hasApiKey is not sent back as such: it becomes the apiKey placeholder. A hop loaded without
    // it is saved with no apiKey field, as the failed save test shows.
    runSync(s.saveNow());
    // The key the backend holds is named by its placeholder, never sent.
    EXPECT_EQ(savedBody(),
              R"({"chain":[{"provider":"gemini","apiKey":"__set__","keepModelLoaded":false}],)"
              R"("disableManagedFallback":false})");
}

TEST_F(FallbackOrder, AFailedLoadShowsOneSentence)
{
    // One answer is an HTTP error, the other a success whose chain is text instead of a list. Both
    // must end in the same sentence, so a malformed body may not escape loadNow() as an exception.
    for (const FakeResponse& answer :
         {FakeResponse::json(500, Json{{"message", "boom"}}), FakeResponse::envelope(Json{{"chain", "x"}})}) {
        backend->route("GET", "/AiProvider/chain", answer);
        AiFallbackOrderScreenState s;
        runSync(s.loadNow());
        EXPECT_FALSE(s.loading());
        EXPECT_EQ(s.error(), "Could not load your AI fallback order.");
        // The configuration route still names Desk, yet a failed load must not show it as if the
        // chain were empty.
        EXPECT_EQ(s.hopModel()->count(), 0);
    }
}

TEST_F(FallbackOrder, AFailedSaveKeepsTheScreenAndTheEditedOrder)
{
    chain(Json::array({Json{{"provider", "gemini"}}, Json{{"provider", "openai"}}}));
    backend->route("PUT", "/AiProvider/chain", FakeResponse::json(500, Json{{"message", "boom"}}));
    AiFallbackOrderScreenState s;
    runSync(s.loadNow());
    // The first argument is the row to move, the second its new index: openai goes from 1 to 0,
    // above gemini.
    ASSERT_TRUE(s.moveHop(1, 0));
    QSignalSpy closed(&s, &AiFallbackOrderScreenState::closeRequested);
    runSync(s.saveNow());
    // The backend's own "boom" is not shown to the user.
    EXPECT_EQ(shown, QStringList{"Could not save the fallback order."});
    EXPECT_EQ(closed.count(), 0);
    // Must be reset on failure too, or the state would go on reporting a save under way.
    EXPECT_FALSE(s.saving());
    EXPECT_EQ(column(s, "title"), (QStringList{"Openai", "Gemini"}));

    // Tried again once the backend takes it, the edited order is what goes.
    backend->route("PUT", "/AiProvider/chain", FakeResponse::envelope(Json{{"saved", true}}));
    runSync(s.saveNow());
    EXPECT_EQ(savedBody(),
              R"({"chain":[{"provider":"openai","keepModelLoaded":false},)"
              R"({"provider":"gemini","keepModelLoaded":false}],"disableManagedFallback":false})");
    // The spy has watched both saves, so one signal in total means that only the successful one
    // asked to close.
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(FallbackOrder, TwoHopsThatLookTheSameMoveOneAtATime)
{
    // Equal in every field, so nothing in the hops' content can tell the two rows apart.
    const Json twin{{"provider", "local"}, {"hostDeviceId", "h1"}, {"backend", "ollama"}, {"model", "llama3.2"}};
    chain(Json::array({Json{{"provider", "gemini"}}, twin, twin}));
    AiFallbackOrderScreenState s;
    runSync(s.loadNow());
    const QStringList keys = column(s, "key");
    ASSERT_EQ(keys.size(), 3);
    // A set drops duplicates, so three entries prove that even the twins have keys of their own.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 3);

    // The spies are attached after the load, so the load's own model changes are not counted.
    QSignalSpy moved(s.hopModel(), &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(s.hopModel(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(s.moveHop(2, 0));
    // The last key comes first and the other two shift down in their old order, while the
    // positions are numbered again from 1.
    EXPECT_EQ(column(s, "key"), (QStringList{keys[2], keys[0], keys[1]}));
    EXPECT_EQ(column(s, "position"), (QStringList{"1", "2", "3"}));
    // The view must hear of a single move and no reset, so that it can keep its cards; the window
    // test relies on the dragged card staying the same item.
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(s.chainHops()[0].provider, "local");
    EXPECT_EQ(s.chainHops()[1].provider, "gemini");
    // Three rows end at index 2, so 3 is refused, and so is a move to the row's own place.
    EXPECT_FALSE(s.moveHop(0, 3));
    EXPECT_FALSE(s.moveHop(1, 1));
}

}  // namespace
