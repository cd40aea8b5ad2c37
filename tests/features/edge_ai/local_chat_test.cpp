// The local chat controller and the language-model pages' logic: the
// platform check, the load-failure diagnosis and its size text, the
// conversation operations, the agent page's instruction and toolkit, and
// the Enter key of the composers. Pages run over a real container and
// preferences file; the model opener stands in for the on-device runtime
// only where a test needs a model to open.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/features/edge_ai/domain/local_ai_container.h"
#include "app/features/edge_ai/domain/local_chat_controller.h"
#include "app/features/edge_ai/presentation/audio_scribe_page_state.h"
#include "app/features/edge_ai/presentation/local_chat_pages.h"
#include "app/features/edge_ai/presentation/vision_pages.h"
#include "app/local_ai/local_ai_prefs.h"
#include "app/local_ai/on_device_llm_runtime.h"
#include "app/observability/message_service.h"
#include "tests/support/api_fixture.h"
#include "tests/support/async_test.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

ModelEntry entryNamed(const QString& name, QStringList platforms = {}, qint64 sizeMb = 500,
                      CatalogModelType type = CatalogModelType::gemmaIt)
{
    ModelEntry e;
    e.id = name.toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    e.name = name;
    e.tasks = {ModelTask::chat, ModelTask::promptLab, ModelTask::agentSkills};
    e.modalities = {ModelModality::text};
    e.url = QStringLiteral("https://models.example/") + e.id + QStringLiteral(".task");
    e.sizeMb = sizeMb;
    e.modelType = type;
    e.platforms = std::move(platforms);
    return e;
}

// What an activation threw, as its text form.
QString failureOf(LocalChatController& c, const ModelEntry& e)
{
    // The marker text returned after the try block makes an unexpected success show up as a
    // readable mismatch in the caller's comparison.
    try {
        runSync(c.activate(e, std::nullopt));
    } catch (const std::exception& ex) {
        return QString::fromUtf8(ex.what());
    }
    return QStringLiteral("<no failure>");
}

// Makes an opener that fails with the given text. The counter, when given, is held by pointer and
// must outlive the opener.
LocalChatController::Opener failingWith(const QString& text, int* calls = nullptr)
{
    return [text, calls](ModelEntry) -> QCoro::Task<InferenceModel> {
        // Counted before the throw, so a failed attempt is counted too.
        if (calls)
            ++*calls;
        throw std::runtime_error(text.toStdString());
        // Never reached, but its presence makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of travelling through the awaited task, as a real
        // opener's failure does.
        co_return InferenceModel{};
    };
}

TEST(LocalChatSizeText, WholeMegabytesBelowAGigabyteOneDecimalFromIt)
{
    // The unit changes at 1024: 1023 is still shown in megabytes. Above that the value is divided
    // by 1024 and rounded to one decimal, so 1536 gives 1.5 and 10547, which is 10.2998, gives
    // 10.3.
    const std::pair<qint64, const char*> cases[] = {
        {900, "900 MB"}, {1023, "1023 MB"}, {1024, "1.0 GB"}, {1536, "1.5 GB"}, {10547, "10.3 GB"}};
    for (const auto& [mb, text] : cases)
        EXPECT_EQ(fmtMb(mb), QLatin1String(text)) << mb;
}

TEST(LocalChatDiagnosis, OnlyAnEngineFailureIsExplainedAndMemoryComesFirst)
{
    // No download size: the stated minimum of 1000 MB is the estimate.
    ModelEntry gemma = entryNamed("Gemma", {}, 0);
    gemma.minRamMb = 1000;
    // Differs from the first entry in its model type alone, so a different explanation can come
    // from nothing else.
    ModelEntry qwen = gemma;
    qwen.modelType = CatalogModelType::qwen;
    ASSERT_EQ(gemma.estimatedRuntimeMb(), 1000);
    // The mixed case is deliberate: the engine failure must be recognised whatever its capitals,
    // and a lower-case form is tried further down.
    const QString engine = QStringLiteral("Error: Failed To Create Engine (code 3)");
    // Shortens an unexpected diagnosis for the test output and gives a missing one a visible name.
    const auto need = [](const std::optional<QString>& d) { return d ? d->left(40) : QStringLiteral("<none>"); };

    // The memory pair is total first, then free. 1250 MB free is above the estimate of 1000 and is
    // still refused, so the check asks for some headroom. The text shows it as 1.2 GB, from 1250 /
    // 1024 = 1.22.
    const std::optional<QString> tight = diagnoseLoadFailure(engine, gemma, {std::nullopt, 1250});
    EXPECT_EQ(tight,
              QStringLiteral("This model needs ~1000 MB of RAM to start, but only 1.2 GB is currently free. "
                             "Close other apps and try again, or pick a smaller model."));
    // 1300 free is enough to start; 900 total is not enough at all.
    EXPECT_EQ(diagnoseLoadFailure(engine, gemma, {900, 1300}),
              QStringLiteral("This model needs ~1000 MB of RAM but this device only has 900 MB total. Pick a "
                             "smaller model."));
    // With no memory figures the model type picks the text. Ample memory, as in the 8000 and 6000
    // case, leads to the same general text as unknown memory.
    EXPECT_TRUE(diagnoseLoadFailure(engine, qwen, {}).value_or("").startsWith("This Qwen model could not initialise"));
    EXPECT_TRUE(diagnoseLoadFailure(engine, gemma, {}).value_or("").startsWith("This model could not load on this"));
    EXPECT_TRUE(diagnoseLoadFailure(engine, gemma, {8000, 6000}).value_or("").startsWith("This model could not load"));
    EXPECT_TRUE(diagnoseLoadFailure("failed to create engine", gemma, {}).has_value());
    // 100 MB in total would be far too little for this model, but memory is not considered unless
    // the error is an engine failure.
    EXPECT_EQ(need(diagnoseLoadFailure("OnDeviceAiUnavailableException: nope", gemma, {100, 50})), "<none>");
    EXPECT_EQ(need(diagnoseLoadFailure("", gemma, {100, 50})), "<none>");
}

class LocalChatControllerTest : public ApiFixture {};

TEST_F(LocalChatControllerTest, AnEntryForAnotherPlatformIsRefusedBeforeAnyOpen)
{
    int opens = 0;
    // The opener takes the place of the manager, which can therefore be null.
    LocalChatController c(failingWith("boom", &opens), nullptr);
    QSignalSpy changes(&c, &LocalChatController::changed);
    EXPECT_EQ(failureOf(c, entryNamed("Tiny", {"android"})),
              "Exception: Tiny is not supported on linux. Pick a different model.");
    // The platform check comes before the opener, so a refused entry costs no load attempt.
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(c.lastError(), "Tiny is not supported on linux. Pick a different model.");
    EXPECT_FALSE(c.activeEntry().has_value());
    // A lower bound, so further change signals during an attempt do not break the test.
    EXPECT_GE(changes.count(), 2);
    // No list, or one naming this platform, goes on to the open.
    EXPECT_EQ(failureOf(c, entryNamed("Any")), "boom");
    EXPECT_EQ(failureOf(c, entryNamed("Linux", {"android", "linux"})), "boom");
    // Two of the three attempts reached the opener: the entry without a list and the one that
    // names linux.
    EXPECT_EQ(opens, 2);
}

TEST_F(LocalChatControllerTest, AnOpenFailureIsPassedOnWithTheDiagnosisWhenTheEngineFailed)
{
    LocalChatController plain(failingWith("OnDeviceAiUnavailableException: gone"), nullptr);
    // The type matters here as well as the text, so failureOf is not used. A failure without a
    // diagnosis must arrive as the opener's own exception. Handlers are tried in order, so the one
    // for the wrapped form stands before the wider one.
    try {
        runSync(plain.activate(entryNamed("A"), QStringLiteral("be brief")));
        ADD_FAILURE() << "no failure";
    } catch (const LocalChatException&) {
        ADD_FAILURE() << "wrapped a failure without a diagnosis";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "OnDeviceAiUnavailableException: gone");
    }
    EXPECT_EQ(plain.lastError(), "OnDeviceAiUnavailableException: gone");
    // The instruction is kept although the activation failed.
    EXPECT_EQ(plain.systemInstruction(), "be brief");

    // A reader that knows no figures keeps the memory of the test machine out of the diagnosis,
    // which then falls to the general text.
    setDeviceRamReader([]() -> QCoro::Task<DeviceRamBytes> { co_return DeviceRamBytes{}; });
    LocalChatController engine(failingWith("FAILED TO CREATE ENGINE"), nullptr);
    const QString text = failureOf(engine, entryNamed("B"));
    // The reader is set for the whole process, so it is put back before the checks and does not
    // reach later tests.
    setDeviceRamReader({});
    // The thrown text joins the engine's message and the diagnosis with a blank line between them,
    // while lastError below keeps the engine's message alone.
    EXPECT_TRUE(text.startsWith("Exception: FAILED TO CREATE ENGINE\n\nThis model could not load on this"))
        << text.toStdString();
    EXPECT_EQ(engine.lastError(), "FAILED TO CREATE ENGINE");
}

TEST_F(LocalChatControllerTest, TheRealRuntimeRefusesTheModel)
{
    // Declared before the controller, so the manager's owner is destroyed after the controller
    // that uses it.
    LocalAiContainer container;
    LocalChatController c(container.manager());
    // The memory guard may speak first on a busy machine; either way it fails.
    const QString text = failureOf(c, entryNamed("Gemma 3 1B", {"linux"}, 10));
    EXPECT_TRUE(text == "OnDeviceAiUnavailableException: On-device AI now runs on your CaSORU Hub / cloud." ||
                text.startsWith("Not enough free memory"))
        << text.toStdString();
    EXPECT_FALSE(c.activeEntry().has_value());
}

TEST_F(LocalChatControllerTest, ConversationOperationsWithoutASession)
{
    LocalChatController c(failingWith("x"), nullptr);
    QSignalSpy changes(&c, &LocalChatController::changed);
    // No activation has taken place. Sending then adds no message and signals no change, whereas
    // the reset below signals once even with nothing to clear.
    runSync(c.sendText(QStringLiteral("hello")));
    EXPECT_TRUE(c.messages().isEmpty());
    EXPECT_EQ(changes.count(), 0);
    runSync(c.reset());
    EXPECT_EQ(changes.count(), 1);
    // Stopping and closing must also run to their end without a session, leaving neither flag set.
    runSync(c.stop());
    EXPECT_FALSE(c.isGenerating());
    runSync(c.closeSession());
    EXPECT_FALSE(c.releasing());
    EXPECT_EQ(chatRoleText(ChatRole::assistant), "ChatRole.assistant");
}

// Pages over a real container and preferences file.
class LocalChatPages : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        MessageService::instance()->attachHost(&host);
        // The service is shared by all tests in the process, so a notice left by an earlier one is
        // removed before the pages run.
        MessageService::instance()->dismiss();
    }
    void TearDown() override
    {
        // The opener is static and may point into a local object of the finished test, as with
        // OpensFirst, so it is emptied before another page can call it.
        LocalModelPageState::setOpener({});
        MessageService::instance()->dismiss();
        MessageService::instance()->attachHost(nullptr);
        ApiFixture::TearDown();
    }
    static QString notice()
    {
        // An expired or dismissed notice reads as empty here, which lets the tests see when it
        // disappears.
        MessageService* m = MessageService::instance();
        return m->isVisible() ? m->text() : QString();
    }
    // Lets the tests run a notice's time out by advancing the clock, with no real waiting.
    VirtualClock clock;
    QObject host;
    LocalAiContainer container;
};

TEST_F(LocalChatPages, AFailedChoiceShowsTheNoticeForItsDurationAndKeepsNoController)
{
    // Holds a factory and not a page, so that a fresh page is made for each round, along with the
    // notice time expected of its kind.
    struct Case {
        std::function<LocalModelPageState*()> make;
        qint64 ms;
    };
    const Case cases[] = {{[] { return new ChatPageState; }, 8000},
                          {[] { return new PromptLabPageState; }, 8000},
                          {[] { return new AgentSkillsPageState; }, 6000},
                          {[] { return new AskImagePageState; }, 8000},
                          {[] { return new AudioScribePageState; }, 6000}};
    LocalModelPageState::setOpener(failingWith("OnDeviceAiUnavailableException: gone"));
    for (const Case& c : cases) {
        std::unique_ptr<LocalModelPageState> page(c.make());
        page->setContainer(&container);
        EXPECT_EQ(page->noticeMs(), c.ms);
        // The page turns the failure into a notice and does not pass it on, so the call returns
        // normally and leaves neither a busy state nor a controller.
        runSync(page->activateEntry(entryNamed("Gemma 3 1B")));
        EXPECT_FALSE(page->busy());
        EXPECT_FALSE(page->hasController());
        EXPECT_EQ(notice(), "Could not load Gemma 3 1B\nOnDeviceAiUnavailableException: gone");
        // Checks both sides of the limit: with 8000 ms the notice still stands at 7999 and is gone
        // one millisecond later.
        clock.advance(c.ms - 1);
        EXPECT_NE(notice(), "");
        clock.advance(1);
        EXPECT_EQ(notice(), "");
        // The notice shows the exception's own text, so a platform refusal carries the
        // "Exception:" prefix that lastError lacks.
        runSync(page->activateEntry(entryNamed("Droid", {"android"})));
        EXPECT_EQ(notice(),
                  "Could not load Droid\nException: Droid is not supported on linux. Pick a different model.");
    }
}

TEST_F(LocalChatPages, ALongFailureTextIsShownWhole)
{
    const QString longText = QString(5000, QLatin1Char('x'));
    LocalModelPageState::setOpener(failingWith(longText));
    ChatPageState page;
    page.setContainer(&container);
    runSync(page.activateEntry(entryNamed("Big")));
    // All 5000 characters must reach the notice, after its title line.
    EXPECT_EQ(notice(), "Could not load Big\n" + longText);
}

TEST_F(LocalChatPages, ClosingThePageDuringAnAttemptDisposesTheControllerOnceAndShowsNothing)
{
    // Shared between the test and the opener, so the gate still exists for the waiting attempt
    // after the page is gone.
    auto gate = std::make_shared<Gate>();
    LocalModelPageState::setOpener([gate](ModelEntry) -> QCoro::Task<InferenceModel> {
        // Holds the attempt open until the test lets it go, which gives time to delete the page in
        // the middle of it.
        co_await *gate;
        throw OnDeviceAiUnavailableException();
    });
    auto* page = new ChatPageState;
    page->setContainer(&container);
    page->activate(QStringLiteral("none-such"));  // unknown id: nothing starts
    std::exception_ptr error;
    bool done = false;
    // Started without waiting for its end. runSync would wait for an attempt that cannot finish
    // before the gate is opened further down.
    detail::driveVoid(page->activateEntry(entryNamed("Slow")), error, done);
    EXPECT_TRUE(page->busy());
    // The page goes first and the gate opens after, so the failure arrives when there is no page
    // left to receive it.
    delete page;
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // The abandoned attempt must still finish, without passing its exception on and without
    // showing a notice.
    EXPECT_FALSE(error);
    EXPECT_EQ(notice(), "");
}

// A double that opens only the first model it is asked for.
struct OpensFirst {
    int opens = 0;
    QList<Tool> tools;
    LocalChatController::Opener opener()
    {
        // Captures this object by pointer, so it must live as long as the opener can be called.
        // The tests declare it before their page, and TearDown removes the opener.
        return [this](ModelEntry) -> QCoro::Task<InferenceModel> {
            // The count is raised before the comparison: the first call sees 1 and opens, the
            // second sees 2 and is refused.
            if (++opens > 1)
                throw std::runtime_error("second refused");
            co_return InferenceModel{};
        };
    }
};

TEST_F(LocalChatPages, TheAgentPageOffersTheToolkitAndKeepsItsControllerThroughAFailedAttempt)
{
    OpensFirst first;
    LocalModelPageState::setOpener(first.opener());
    AgentSkillsPageState page;
    page.setContainer(&container);
    // The toolkit is listed before a model has been chosen.
    EXPECT_EQ(page.toolCountText(), "13 tools available:");
    ASSERT_EQ(page.toolNames().size(), 13);
    EXPECT_EQ(page.toolNames().first(), "control_device");
    EXPECT_EQ(page.toolNames().last(), "get_device_info");
    // A model without function calling still gets the tools.
    runSync(page.activateEntry(entryNamed("Plain")));
    ASSERT_TRUE(page.hasController());
    // Kept as a plain pointer to compare identity: after the refused second attempt the page must
    // hold this same controller, not a new one.
    LocalChatController* held = page.controller();
    ASSERT_EQ(held->tools().size(), 13);
    EXPECT_EQ(held->tools().first().name, "control_device");
    EXPECT_EQ(held->supportsFunctionCalls(), true);
    // No default prompt is stored for this task, so the base text stands alone.
    EXPECT_EQ(held->systemInstruction(), AgentSkillsPageState::baseInstruction());

    runSync(page.activateEntry(entryNamed("Second")));
    EXPECT_EQ(page.controller(), held);
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(notice(), "Could not load Second\nsecond refused");
}

TEST_F(LocalChatPages, TheAudioScribeOpensUnderItsDefaultPromptAndKeepsItsModelThroughAFailedAttempt)
{
    OpensFirst first;
    LocalModelPageState::setOpener(first.opener());
    // Stored before the activation, which reads it as the system instruction. The surrounding
    // spaces are trimmed on the way.
    container.prefs().setDefaultPrompt(ModelTask::audioScribe, "  Transcribe it.  ");
    AudioScribePageState page;
    page.setContainer(&container);
    runSync(page.activateEntry(entryNamed("Listener")));
    ASSERT_TRUE(page.hasController());
    LocalChatController* held = page.controller();
    EXPECT_EQ(held->systemInstruction(), "Transcribe it.");
    runSync(page.activateEntry(entryNamed("Second")));
    EXPECT_EQ(page.controller(), held);
    EXPECT_EQ(notice(), "Could not load Second\nsecond refused");
}

TEST_F(LocalChatPages, TheChatAndPromptLabDropTheirControllerBeforeTheNextAttempt)
{
    OpensFirst first;
    LocalModelPageState::setOpener(first.opener());
    PromptLabPageState lab;
    lab.setContainer(&container);
    runSync(lab.activateEntry(entryNamed("One")));
    ASSERT_TRUE(lab.hasController());
    EXPECT_EQ(lab.output(), "");
    // A QPointer turns null when its object is deleted, so the last check proves that the old
    // controller was destroyed and not merely let go.
    QPointer<LocalChatController> held = lab.controller();
    // The second attempt is refused, so no new controller takes the old one's place. The agent and
    // audio pages keep theirs in this situation.
    runSync(lab.activateEntry(entryNamed("Two")));
    EXPECT_FALSE(lab.hasController());
    EXPECT_TRUE(held.isNull());
}

TEST(AgentInstruction, BaseTextUnlessFunctionGemmaAndTheTrimmedPrompt)
{
    const QString base = AgentSkillsPageState::baseInstruction();
    const ModelEntry plain = entryNamed("Plain");
    const ModelEntry fg = entryNamed("FG", {}, 300, CatalogModelType::functionGemma);
    // A blank prompt leaves the base text for an ordinary model and no instruction at all for a
    // functionGemma one. "  p  " is trimmed to "p": it follows the base text after a blank line
    // for the first, and stands alone for the second.
    const std::tuple<QString, const ModelEntry*, std::optional<QString>> cases[] = {
        {"", &plain, base},      {"  \n\t ", &plain, base},  {"  p  ", &plain, base + "\n\np"},
        {"", &fg, std::nullopt}, {"   ", &fg, std::nullopt}, {"  p  ", &fg, QStringLiteral("p")},
    };
    for (const auto& [prompt, entry, want] : cases)
        EXPECT_EQ(AgentSkillsPageState::composedSystemInstruction(prompt, *entry), want) << prompt.toStdString();
}

TEST(ChatInputEnterKey, OnlyAPlainEnterKeyDownIsConsumed)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        bool down;
        bool repeat;
        bool consumed;
    };
    // The first row is the accepted case and the others depart from it. Control makes no
    // difference, while Shift, the keypad's Enter, a key release, an auto-repeat and another key
    // are all left unconsumed.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, true, false, true},
        {Qt::Key_Return, Qt::ControlModifier, true, false, true},
        {Qt::Key_Return, Qt::ShiftModifier, true, false, false},
        {Qt::Key_Enter, Qt::KeypadModifier, true, false, false},
        {Qt::Key_Return, Qt::NoModifier, false, false, false},
        {Qt::Key_Return, Qt::NoModifier, true, true, false},
        {Qt::Key_A, Qt::NoModifier, true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatInputKeys::consumes(c.key, c.mods, c.down, c.repeat), c.consumed)
            << c.key << " " << int(c.mods) << " " << c.down << c.repeat;
}

}  // namespace
