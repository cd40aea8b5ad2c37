// Text-to-speech: the stored per-language chains and how they read, the
// service's chain walk with its last resort (over the real system engine
// and the root's fake platform voice), the default chain, the product word,
// and the system engine's voice rules.
#include <gtest/gtest.h>

#include <QVariantMap>

#include "app/core/service_registry.h"
#include "app/platform/app_config.h"
#include "app/platform/preferences_store.h"
#include "app/voice_assist/onnx_tts.h"
#include "app/voice_assist/system_tts_engine.h"
#include "app/voice_assist/tts_engines.h"
#include "app/voice_assist/tts_voice_standard.h"
#include "app/voice_assist/voice_tts_service.h"
#include "tests/support/async_test.h"
#include "tests/support/core_fixture.h"
#include "tests/support/fake_voice.h"

namespace casoru {
namespace {

using casoru::testing::runSync;
using E = TtsChainEntry;
using K = TtsEngineKind;

// The step with neither voice nor locale. It is the whole default chain when no voice is saved,
// and the last step of that chain when one is.
const E kPlainSystem{K::system, std::nullopt, std::nullopt};

// Keeps only the spoken lines, in order, so attempts can be compared without the language, voice
// and wait lines that share the log.
QStringList speaks(const QStringList& log)
{
    QStringList out;
    for (const QString& line : log)
        if (line.startsWith(QLatin1String("speak ")))
            out << line;
    return out;
}

class VoiceTtsTest : public casoru::testing::CoreFixture {
protected:
    // Writes raw text past setChain, so a test can store steps the editing methods would not
    // produce. It has to run before a service first reads its chains, because an instance keeps
    // what it read.
    void storeChains(const QString& text) { prefs().setString(QString::fromLatin1(VoiceTtsService::kChainsKey), text); }
    // Empty means the key is absent, which is different from a stored "{}" that holds no
    // languages.
    std::optional<QString> storedChains()
    {
        return prefs().getString(QString::fromLatin1(VoiceTtsService::kChainsKey));
    }

    // Tests script its replies through ttsAnswer and voices, then read back what the engines asked
    // of it from log.
    casoru::testing::FakeVoice voice;
};

TEST(TtsChains, StoredChainsReadByTheirRules)
{
    struct Case {
        const char* name;
        const char* text;
        TtsChains expected;
    };
    // Keys are folded before they are stored, so "en-US" and "en" are one language and the later
    // list replaces the earlier one instead of joining it. In the repeats case the second system
    // step equals the first and "x" is not an object, so two steps remain. In the case after it,
    // "en" has only an unknown engine, "" names no language and "de" holds no list, so nothing is
    // left.
    const std::vector<Case> cases{
        {"later key of a language wins",
         R"({"en-US":[{"engine":"system","locale":"en-US"}],"fa":[{"engine":"neural","voiceId":"v"}],"en":[{"engine":"system"}]})",
         {{"en", {kPlainSystem}}, {"fa", {E{K::neural, "v", std::nullopt}}}}},
        {"unknown engine dropped", R"({"fa":[{"engine":"piper"},{"engine":"system"}]})", {{"fa", {kPlainSystem}}}},
        {"empty voice reads as none",
         R"({"fa":[{"engine":"neural","voiceId":"","locale":""}]})",
         {{"fa", {E{K::neural, std::nullopt, std::nullopt}}}}},
        {"repeats dropped",
         R"({"en":[{"engine":"system"},{"engine":"system"},"x",{"engine":"backend"}]})",
         {{"en", {kPlainSystem, E{K::backend, std::nullopt, std::nullopt}}}}},
        {"a language left empty is dropped", R"({"en":[{"engine":"piper"}],"":[{"engine":"system"}],"de":{}})", {}},
        {"not JSON", "{not json", {}},
        {"not an object", R"([{"engine":"system"}])", {}},
        {"blank", "  ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoiceTtsService::parseChains(QString::fromUtf8(c.text)), c.expected) << c.name;
    // No stored value reads the same as blank or broken text: no chains, and no error.
    EXPECT_EQ(VoiceTtsService::parseChains(std::nullopt), TtsChains{});

    // A language without steps is not written, which is why clearing the only chain leaves "{}" in
    // the store.
    EXPECT_EQ(VoiceTtsService::encodeChains({{"en", {}}}), "{}");
    const TtsChains two{{"fa", {E{K::neural, "sherpa-fa-gyro", std::nullopt}, E{K::system, std::nullopt, "fa-IR"}}},
                        {"en", {kPlainSystem}}};
    // Languages keep the order they were given, "fa" before "en", and an absent voice or locale is
    // left out instead of being written as null.
    EXPECT_EQ(VoiceTtsService::encodeChains(two),
              R"({"fa":[{"engine":"neural","voiceId":"sherpa-fa-gyro"},{"engine":"system","locale":"fa-IR"}],)"
              R"("en":[{"engine":"system"}]})");
    EXPECT_EQ(VoiceTtsService::parseChains(VoiceTtsService::encodeChains(two)), two);
    EXPECT_EQ((E{K::neural, "v", std::nullopt}).toString(), "TtsChainEntry(neural, v, null)");
}

TEST(TtsChains, LanguageTagsFoldToTheirKey)
{
    // Folding trims, lower-cases and keeps the part before "-" or "_": " EN_gb " becomes "EN_gb",
    // then "en". Blank and missing tags both give the empty key.
    for (const auto& [tag, key] : std::vector<std::pair<std::optional<QString>, QString>>{
             {"fa-IR", "fa"}, {" EN_gb ", "en"}, {"en", "en"}, {"Fa", "fa"}, {"  ", ""}, {std::nullopt, ""}})
        EXPECT_EQ(foldTtsLanguage(tag), key) << tag.value_or("none").toStdString();
}

TEST(TtsChains, DescriptorsComeNeuralSystemBackend)
{
    const QList<TtsEngineDescriptor> all = describeAllTtsEngines();
    // Stops the test here on a wrong size, since the indexing below needs three entries.
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].kind, K::neural);
    EXPECT_TRUE(all[0].description.contains("Piper via sherpa-onnx"));
    EXPECT_EQ(all[1].kind, K::system);
    EXPECT_EQ(all[2].kind, K::backend);
    // An engine that cannot be used is still listed, along with the reason it is unavailable.
    EXPECT_FALSE(all[2].available);
    EXPECT_TRUE(all[2].unavailableReason);
}

TEST_F(VoiceTtsTest, WritingChainsFoldsTheLanguageAndKeepsOtherInstancesAsTheyRead)
{
    VoiceTtsService editor;
    VoiceTtsService reader;
    // This read must come before the editor writes. It makes the reader load the empty store, and
    // the later check that it still gives the default depends on that.
    EXPECT_EQ(runSync(reader.chainFor("en-US")), QList<E>{kPlainSystem});

    // A blank language folds to the empty key and the call writes nothing, so the store key stays
    // absent.
    runSync(editor.setChain("  ", {kPlainSystem}));
    EXPECT_EQ(storedChains(), std::nullopt);

    const E alan{K::system, "Alan", "en-GB"};
    // Nothing is stored for English yet, so the new step goes in front of the default chain, and
    // the result, [alan, plain], is saved under the folded key "en".
    runSync(editor.setPrimary("en-GB", alan));
    EXPECT_EQ(runSync(editor.chainFor("en")), (QList<E>{alan, kPlainSystem}));
    EXPECT_EQ(storedChains(), R"({"en":[{"engine":"system","voiceId":"Alan","locale":"en-GB"},{"engine":"system"}]})");
    // An instance that had read keeps what it read; a new one sees the store.
    EXPECT_EQ(runSync(reader.chainFor("en")), QList<E>{kPlainSystem});
    VoiceTtsService fresh;
    EXPECT_EQ(runSync(fresh.chainFor("en-AU")), (QList<E>{alan, kPlainSystem}));

    // A step already there moves to the front once.
    runSync(editor.setPrimary("en", kPlainSystem));
    // From [alan, plain], making plain the primary gives [plain, alan] and not [plain, alan,
    // plain].
    EXPECT_EQ(runSync(editor.chainFor("en")), (QList<E>{kPlainSystem, alan}));
    // An empty chain removes the language. "en_GB" folds to "en", the only key, so the store ends
    // as "{}" and the next question gets the default chain again.
    runSync(editor.setChain("en_GB", {}));
    EXPECT_EQ(storedChains(), "{}");
    EXPECT_EQ(runSync(editor.chainFor("en")), QList<E>{kPlainSystem});
}

TEST_F(VoiceTtsTest, TheDefaultChainPutsTheSavedVoicesFirst)
{
    prefs().setString(QString::fromLatin1(TtsVoiceStandard::kNeuralVoiceKey), "sherpa-fa-gyro");
    TtsVoiceStandard::setUserVoice("Alan", "en-GB");
    VoiceTtsService tts;
    // No chain is stored for German, so the default is built: the neural voice, then the saved
    // system voice with its own locale, then the plain system step.
    EXPECT_EQ(runSync(tts.chainFor("de")),
              (QList<E>{E{K::neural, "sherpa-fa-gyro", std::nullopt}, E{K::system, "Alan", "en-GB"}, kPlainSystem}));
    // Writes the empty text straight to the store, because setNeuralVoice("") would remove the
    // key. The getter has to treat a stored empty value as no voice.
    prefs().setString(QString::fromLatin1(TtsVoiceStandard::kNeuralVoiceKey), "");
    EXPECT_EQ(TtsVoiceStandard::getNeuralVoice(), std::nullopt);
    // The same instance now gives a shorter chain, so the default is worked out from the
    // preferences on each call, unlike stored chains, which are kept once read.
    EXPECT_EQ(runSync(tts.chainFor("de")), (QList<E>{E{K::system, "Alan", "en-GB"}, kPlainSystem}));
}

TEST_F(VoiceTtsTest, ARefusingSystemVoiceIsAskedWithTheLanguageThenWithout)
{
    // An answer of 0 makes the fake voice refuse each text, so the walk runs through all its
    // attempts.
    voice.ttsAnswer = 0;
    VoiceTtsService tts;
    EXPECT_FALSE(runSync(tts.speakFor("hello", "en-US")));
    EXPECT_EQ(speaks(voice.log), (QStringList{"speak hello", "speak hello", "speak hello"}));
    // Three texts were spoken but the language was set twice, so one attempt went out without
    // setting it again.
    EXPECT_EQ(voice.log.count("language en-US"), 2);
    EXPECT_EQ(voice.log.count("wait"), 1);

    // A blank text builds nothing.
    int built = 0;
    // Installed before the next service is made, so an engine built in its constructor would be
    // counted as well as one built on first use.
    VoiceTtsService::engineBuilder() = [&](K kind) {
        ++built;
        return buildTtsEngine(kind);
    };
    VoiceTtsService other;
    EXPECT_FALSE(runSync(other.speakFor("  \n", "en-US")));
    EXPECT_EQ(built, 0);
}

// Says it is unavailable but would answer true if asked to speak. A walk that ignored
// isAvailable() would therefore show up in the count and could also end with this engine's
// success.
class CountingBackend final : public TtsEngine {
public:
    explicit CountingBackend(int& calls) : calls_(calls) {}
    bool isAvailable() const override { return false; }
    QCoro::Task<bool> speak(QString, std::optional<QString>, std::optional<QString>) override
    {
        ++calls_;
        co_return true;
    }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<QList<TtsVoice>> listVoices() override { co_return QList<TtsVoice>{}; }
    QCoro::Task<> dispose() override { co_return; }

private:
    // Refers to the test's own counter, because the service owns the engine and the test has no
    // other way to reach it. The counter must outlive the engine.
    int& calls_;
};

TEST_F(VoiceTtsTest, AnUnavailableStepIsSkippedAndTheLastResortSpeaks)
{
    // Declared before the service so that it is destroyed after it; the engine holds a reference
    // to it.
    int backendCalls = 0;
    // The return type is spelled out because the two branches return different pointer types,
    // which a lambda cannot deduce.
    VoiceTtsService::engineBuilder() = [&](K kind) -> std::unique_ptr<TtsEngine> {
        if (kind == K::backend)
            return std::make_unique<CountingBackend>(backendCalls);
        return buildTtsEngine(kind);
    };
    // The Persian chain holds nothing but the backend step, so speech in this test can come only
    // from the last resort.
    storeChains(R"({"fa":[{"engine":"backend"}]})");
    VoiceTtsService tts;
    EXPECT_TRUE(runSync(tts.speakFor("salam", "fa-IR")));
    EXPECT_EQ(backendCalls, 0);
    EXPECT_EQ(speaks(voice.log), QStringList{"speak salam"});
    // The last resort gets the full tag from the call, not the folded "fa" that was used to find
    // the chain.
    EXPECT_TRUE(voice.log.contains("language fa-IR"));
    // Naming an engine allows no fallback: the answer is false for the same text the last resort
    // has just spoken.
    EXPECT_FALSE(runSync(tts.speakWith(K::backend, "salam", "fa-IR", std::nullopt)));
    EXPECT_EQ(backendCalls, 0);
}

TEST_F(VoiceTtsTest, TheProductWordIsSpelledForEachAttemptsLocale)
{
    VoiceTtsService tts;
    // The default step has no locale of its own, so the spelling follows the requested language:
    // Latin letters for en-US, Persian letters for fa-IR.
    EXPECT_TRUE(runSync(tts.speakFor("CASORU on", "en-US")));
    EXPECT_TRUE(runSync(tts.speakFor("CASORU on", "fa-IR")));
    // This step carries its own locale, which outranks the requested one: asked for "fa", it
    // speaks with en-US and so gets the Latin spelling.
    storeChains(R"({"fa":[{"engine":"system","locale":"en-US"}]})");
    // A new instance is needed because the first one has already read the store and would not see
    // the chain just written.
    VoiceTtsService persian;
    EXPECT_TRUE(runSync(persian.speakFor("caSoru", "fa")));
    EXPECT_EQ(speaks(voice.log),
              (QStringList{"speak Casoru on", "speak \u06A9\u0627\u0633\u0648\u0631\u0648 on", "speak Casoru"}));
}

TEST(SystemTtsVoices, NamesGenderAndNaturalnessFollowTheRules)
{
    const auto map = [](std::initializer_list<std::pair<const QString, QVariant>> items) { return QVariantMap(items); };
    struct Case {
        QVariantMap voice;
        const char* name;
        std::optional<QString> gender;
        bool natural;
    };
    // A gender field beats the name: "Daniel" alone reads as male, but with FEMALE it is female. A
    // voice with no quality data counts as natural unless its name rules it out, as with espeak.
    // "NotInstalled" outweighs "Enhanced" in the features, and "Normal" quality is not natural.
    const std::vector<Case> cases{
        {map({{"gender", "FEMALE"}}), "Daniel Enhanced", "Female", true},
        {map({}), "Daniel", "Male", true},
        {map({}), "Tomas", "Male", true},
        {map({{"gender", "m"}}), "x", "Male", true},
        {map({}), "Neutral", std::nullopt, true},
        {map({{"features", QStringList{"Enhanced", "NotInstalled"}}}), "Ava", "Female", false},
        {map({{"quality", "Normal"}}), "Kate", "Female", false},
        {map({}), "espeak-ng Persian", std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemTtsEngine::genderOfVoice(c.voice, c.name), c.gender) << c.name;
        EXPECT_EQ(SystemTtsEngine::isNaturalVoice(c.voice, c.name), c.natural) << c.name;
    }

    const QVariantMap lowAmy = map({{"name", "Amy"}, {"locale", "en-US"}, {"quality", "low"}});
    const QVariantMap amy = map({{"name", "amy"}, {"locale", "en-GB"}});
    const QVariantMap fa = map({{"name", "Dariush"}, {"language", "fa-IR"}});
    const QVariantMap blank = map({{"name", ""}, {"locale", "de"}});
    // Of four voices two remain. The blank name is dropped, and "Amy" and "amy" are one voice
    // whatever their case, so the natural one replaces the low-quality one and brings its own
    // locale. Dariush has no "locale" entry, so "language" supplies fa-IR.
    const QList<TtsVoice> upgraded = SystemTtsEngine::voicesFrom({lowAmy, blank, fa, amy});
    ASSERT_EQ(upgraded.size(), 2);
    EXPECT_EQ(upgraded[0].name, "amy");
    EXPECT_EQ(upgraded[0].locale, "en-GB");
    EXPECT_TRUE(upgraded[0].natural);
    EXPECT_EQ(upgraded[1].locale, "fa-IR");
    // The same pair in the other order: a low-quality repeat does not displace a natural voice
    // already taken.
    const QList<TtsVoice> kept = SystemTtsEngine::voicesFrom({amy, lowAmy});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept[0].name, "amy");
}

TEST_F(VoiceTtsTest, AVoiceWithoutALocaleTakesItsOwnAndCompletionIsAskedOnce)
{
    voice.voices = {QVariantMap{{"name", "Alan"}, {"locale", "en-GB"}, {"gender", "male"}}};
    voice.ttsAnswer = 0;
    // Built on the registered maker, so its calls land in the fake voice's log. With no service
    // around it there is no chain and no last resort to add lines.
    SystemTtsEngine engine(ServiceRegistry::current().get<TextToSpeechMaker>().make());
    EXPECT_FALSE(runSync(engine.speak("hi", QStringLiteral("Alan"), QString())));
    voice.ttsAnswer = 1;
    EXPECT_TRUE(runSync(engine.speak("hi", QStringLiteral("Alan"), QString())));
    // The refused first call already asked for completion, and the second does not ask again.
    EXPECT_EQ(voice.log.count("wait"), 1);
    // The voice is set before each of the two texts. The empty locale was replaced by en-GB from
    // the voice list.
    EXPECT_EQ(voice.log.count("voice Alan/en-GB"), 2);
    // Once a voice brings its locale, the language is not set separately.
    for (const QString& line : voice.log)
        EXPECT_FALSE(line.startsWith("language")) << line.toStdString();
    // The list is read once and kept.
    EXPECT_EQ(voice.log.count("voices"), 1);
    EXPECT_EQ(runSync(engine.listVoices()).at(0).gender, "Male");
    EXPECT_FALSE(runSync(engine.speak("  ")));
}

TEST(TtsPlaceholders, NeitherTheOnnxInstallerNorTheBackendEngineDoesAnything)
{
    int progress = 0;
    // The callback counts its calls, so the zero below shows that the installer gives up without
    // reporting any progress.
    EXPECT_FALSE(runSync(OnnxTts::install("onnxtts-x", "https://example.invalid/v.onnx", [&](int) { ++progress; })));
    EXPECT_FALSE(runSync(OnnxTts::isInstalled()));
    EXPECT_EQ(progress, 0);
    BackendTtsEngine backend;
    EXPECT_FALSE(backend.isAvailable());
    EXPECT_FALSE(runSync(backend.speak("hello", std::nullopt, std::nullopt)));
    EXPECT_TRUE(runSync(backend.listVoices()).isEmpty());
}

}  // namespace
}  // namespace casoru

namespace casoru {
namespace {

// Records what it is told; a voice or language named "Broken" fails the way
// an unusable engine does.
class StrictTts final : public TextToSpeech {
public:
    QCoro::Task<> stop() override { co_return; }
    // Accepts the text and logs nothing, so the log holds only language and voice settings.
    QCoro::Task<int> speak(QString) override { co_return 1; }
    void setLanguage(const QString& tag) override
    {
        // Throws before logging, so a refused tag leaves no line.
        if (tag == QLatin1String("Broken"))
            throw std::runtime_error("no such language");
        log << QStringLiteral("language ") + tag;
    }
    void setVoice(const QString& name, const QString& tag) override
    {
        // Also throws before logging: a language line with no voice line after it means the voice
        // was refused.
        if (name == QLatin1String("Broken"))
            throw std::runtime_error("no such voice");
        log << QStringLiteral("voice ") + name + QLatin1Char('/') + tag;
    }
    QStringList log;
};

class TtsVoiceStandardTest : public casoru::testing::CoreFixture {
protected:
    // Changes one field on a copy of the current configuration and installs the copy. It has to
    // run before initTts, which takes the name from there.
    void useDefaultPersianVoice(const QString& name)
    {
        AppConfig config = appConfig();
        config.defaultPersianVoice = name;
        installAppConfig(config);
    }
    // Reads the raw key, so a removed entry can be told from one that is stored but empty.
    std::optional<QString> stored(const char* key) { return prefs().getString(QString::fromLatin1(key)); }
};

TEST_F(TtsVoiceStandardTest, SavedVoicesAreStoredReadAndRemoved)
{
    // A saved voice counts only as a pair: without a locale there is none.
    TtsVoiceStandard::setUserVoice("Alan", "");
    EXPECT_EQ(TtsVoiceStandard::getUserVoice(), std::nullopt);
    TtsVoiceStandard::setUserVoice("Alan", "en-GB");
    EXPECT_EQ(TtsVoiceStandard::getUserVoice(), (std::pair<QString, QString>{"Alan", "en-GB"}));

    TtsVoiceStandard::setNeuralVoice("sherpa-fa-gyro");
    EXPECT_EQ(TtsVoiceStandard::getNeuralVoice(), "sherpa-fa-gyro");
    // Saving an empty name removes the key instead of storing empty text.
    TtsVoiceStandard::setNeuralVoice("");
    EXPECT_EQ(stored(TtsVoiceStandard::kNeuralVoiceKey), std::nullopt);
    EXPECT_EQ(TtsVoiceStandard::getNeuralVoice(), std::nullopt);

    TtsVoiceStandard::clearUserVoice();
    EXPECT_EQ(stored(TtsVoiceStandard::kUserVoiceNameKey), std::nullopt);
    EXPECT_EQ(stored(TtsVoiceStandard::kUserVoiceLocaleKey), std::nullopt);
    EXPECT_EQ(TtsVoiceStandard::getUserVoice(), std::nullopt);

    // A new process reads what was written to the file.
    TtsVoiceStandard::setUserVoice("Dara", "fa-IR");
    PreferencesStore::resetInstance();
    EXPECT_EQ(TtsVoiceStandard::getUserVoice(), (std::pair<QString, QString>{"Dara", "fa-IR"}));
}

TEST(TtsVoiceStandard, TheProductNameIsRespelledByTheLocale)
{
    const QString persian = QStringLiteral("\u06A9\u0627\u0633\u0648\u0631\u0648");
    struct Case {
        const char* text;
        std::optional<const char*> locale;
        QString expected;
    };
    // The name is matched in any case and also inside a longer word, so "MyCasoruApp" changes only
    // in the middle. No locale means Persian. The language test accepts "fa", "fa-IR" and "fa_IR"
    // but is case-sensitive, so "FA-IR" gets the Latin spelling.
    for (const Case& c : std::vector<Case>{
             {"CASORU casoru", "en-US", "Casoru Casoru"},
             {"Hi CaSORU", std::nullopt, "Hi " + persian},
             {"MyCasoruApp", "fa", "My" + persian + "App"},
             {"casoru", "fa_IR", persian},
             {"casoru", "FA-IR", "Casoru"},
             {"no name here", "fa-IR", "no name here"},
         }) {
        const QString got = c.locale ? TtsVoiceStandard::normalizeBrand(c.text, QString::fromUtf8(*c.locale))
                                     : TtsVoiceStandard::normalizeBrand(c.text);
        EXPECT_EQ(got, c.expected) << c.text << " / " << c.locale.value_or("(none)");
    }
}

TEST_F(TtsVoiceStandardTest, AFreshEngineGetsPersianThenTheSavedVoice)
{
    {
        // No configured voice: the engine's own Persian voice speaks.
        StrictTts tts;
        casoru::testing::runSync(TtsVoiceStandard::initTts(tts));
        EXPECT_EQ(tts.log, QStringList{"language fa-IR"});
    }
    useDefaultPersianVoice("Persian");
    {
        StrictTts tts;
        casoru::testing::runSync(TtsVoiceStandard::initTts(tts));
        EXPECT_EQ(tts.log, (QStringList{"language fa-IR", "voice Persian/fa-IR"}));
    }
    TtsVoiceStandard::setUserVoice("Alan", "en-GB");
    {
        StrictTts tts;
        casoru::testing::runSync(TtsVoiceStandard::initTts(tts));
        // The default comes first and the saved voice after it, so the engine ends up on Alan with
        // en-GB.
        EXPECT_EQ(tts.log,
                  (QStringList{"language fa-IR", "voice Persian/fa-IR", "language en-GB", "voice Alan/en-GB"}));
    }
    // A saved voice the engine refuses leaves what was set before.
    TtsVoiceStandard::setUserVoice("Broken", "en-GB");
    {
        StrictTts tts;
        EXPECT_NO_THROW(casoru::testing::runSync(TtsVoiceStandard::initTts(tts)));
        // The saved language is set before the saved voice, so en-GB is logged although the voice
        // then throws. initTts catches that exception itself.
        EXPECT_EQ(tts.log, (QStringList{"language fa-IR", "voice Persian/fa-IR", "language en-GB"}));
    }
    // A failing default reaches the caller.
    useDefaultPersianVoice("Broken");
    StrictTts tts;
    // The saved voice is still "Broken" as well, but its failure is swallowed, so the exception
    // can only come from the default voice.
    EXPECT_THROW(casoru::testing::runSync(TtsVoiceStandard::initTts(tts)), std::runtime_error);
}

TEST(AppConfigVoice, TheDefaultPersianVoiceIsReadFromTheFile)
{
    // Empty means no voice is configured, and initTts then sets only the language.
    EXPECT_EQ(AppConfig::builtInDefaults().defaultPersianVoice, "");
    QStringList problems;
    EXPECT_EQ(AppConfig::fromJson(R"({"defaultPersianVoice": " Dariush "})", &problems).defaultPersianVoice, "Dariush");
    EXPECT_TRUE(problems.isEmpty());
    // A value of the wrong type falls back to empty and adds one problem. The list is shared with
    // the call above, which had to leave it empty for the exact comparison below.
    EXPECT_EQ(AppConfig::fromJson(R"({"defaultPersianVoice": 3})", &problems).defaultPersianVoice, "");
    EXPECT_EQ(problems, QStringList{"defaultPersianVoice is not a text"});
}

}  // namespace
}  // namespace casoru
