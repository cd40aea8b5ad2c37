// Neural voices: archives served over TLS on loopback and unpacked with
// libarchive into the voice folder; the installed check on real folders; the
// WAV writer read back by sox; the engine over a runtime that makes a tone.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtEndian>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"
#include "app/platform/app_paths.h"
#include "app/platform/pinned_download.h"
#include "app/platform/private_audio_files.h"
#include "app/voice_assist/neural_tts_engine.h"
#include "app/voice_assist/sherpa_tts.h"
#include "app/voice_assist/tts_engines.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/fake_neural_tts_runtime.h"
#include "tests/support/zip_maker.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// This is the size limit of the installed check: a model of exactly this many bytes does not
// count, one byte more does. It is 64-bit, so products such as 2 * kMiB compare with
// QFileInfo::size() without a narrowing step.
constexpr qint64 kMiB = 1024 * 1024;

// Gives the lower-case hex form in which pins are stored, 64 characters for any input.
QString sherpaHex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// A voice folder laid out by hand: a model of modelBytes (none when < 0),
// tokens when asked.
void layVoice(const QString& id, qint64 modelBytes, bool tokens = true, const QString& sub = QString())
{
    // The sub path is joined to the id as plain text, so it has to bring its own slash:
    // "sherpa-en-nested" with "/deep/er" puts the files two levels below the voice folder. A
    // failing ASSERT leaves only this helper; the calling test goes on.
    const QDir dir(QDir(SherpaTts::baseDir()).filePath(id + sub));
    ASSERT_TRUE(dir.mkpath("."));
    if (modelBytes >= 0) {
        // The upper-case ending is on purpose useful: every voice laid here is found only if the
        // model's extension is matched without regard to case.
        QFile model(dir.filePath("voice.ONNX"));
        ASSERT_TRUE(model.open(QIODevice::WriteOnly));
        // Resizing sets the length without writing megabytes. The content does not matter, because
        // the installed check looks at the size and the fake runtime stands in for the real one.
        ASSERT_TRUE(model.resize(modelBytes));
    }
    if (tokens) {
        QFile t(dir.filePath("tokens.txt"));
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("a 1\n");
    }
}

QStringList filesNamed(const QString& root, const QString& name)
{
    QStringList found;
    // Hidden and System widen the search to dot files and to links whose target is gone, which a
    // plain Files filter would pass over.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileName() == name)
            found << path;
    }
    return found;
}

// Each test gets a fresh fake runtime and fresh fake players on top of the API fixture's backend.
// Speaking therefore runs through the real service and engine, and the tests read the result from
// the counters and lists of the two fakes.
class SherpaTtsTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        runtime = &FakeNeuralTtsRuntime::install();
        players = FakeAudioPlayers::install();
    }
    static SherpaTts& voices() { return ServiceRegistry::current().get<SherpaTts>(); }
    QString url(const QString& path) const { return backend->baseUrl() + path; }
    // Adds one pin to a copy of the current settings and installs the copy, so pins from several
    // calls add up. The key is the full address with its scheme. The body is only hashed, so a
    // test can pass bytes the backend does not serve to bring about a mismatch.
    void pin(const QString& path, const QByteArray& body)
    {
        SherpaTtsSettings settings = SherpaTtsSettings::current();
        settings.pins.insert(url(path), sherpaHex(body));
        SherpaTtsSettings::install(settings);
    }
    // One voice archive the way the upstream ones are packed: one top folder.
    static QByteArray voiceArchive(qint64 modelBytes = 2 * kMiB)
    {
        // The good entries come first and the ones that point outside come after them, so an
        // install that succeeds must have skipped the bad ones rather than stopped at them. They
        // cover a leading "..", a ".." further in, an absolute path and a link. The default of 2
        // MiB clears the size limit.
        return makeTarBz2({ZipEntry::dir("vits-piper-en_US-amy-low/"),
                           {"vits-piper-en_US-amy-low/en_US-amy-low.onnx", QByteArray(modelBytes, 'm')},
                           {"vits-piper-en_US-amy-low/tokens.txt", "_ 0\na 1\n"},
                           {"vits-piper-en_US-amy-low/espeak-ng-data/x", "phonemes"},
                           {"../evil", "outside"},
                           {"vits-piper-en_US-amy-low/../../evil", "outside"},
                           {"/tmp/evil-absolute", "outside"},
                           ZipEntry::link("vits-piper-en_US-amy-low/evil-link", "/etc/passwd")});
    }

    // Not owned here: it points at the object that install() returned a reference to, and SetUp
    // sets it again for each test.
    FakeNeuralTtsRuntime* runtime = nullptr;
    std::shared_ptr<FakeAudioPlayers> players;
};

// --- installing ---

TEST_F(SherpaTtsTest, AnArchiveUnpacksIntoTheVoiceFolderAndNothingLeavesIt)
{
    const QByteArray archive = voiceArchive();
    backend->route("GET", "/voices/amy.tar.bz2", FakeResponse::text(200, archive, "application/x-bzip2"));
    pin("/voices/amy.tar.bz2", archive);

    QList<int> progress;
    EXPECT_TRUE(runSync(voices().install("sherpa-en-amy", url("/voices/amy.tar.bz2"), [&](int p) { progress << p; })));

    const QDir voice(QDir(SherpaTts::baseDir()).filePath("sherpa-en-amy"));
    // The archive's own top folder is gone: its files lie directly under the voice id, whatever
    // that folder was called.
    EXPECT_TRUE(QFileInfo(voice.filePath("en_US-amy-low.onnx")).isFile());
    EXPECT_EQ(QFileInfo(voice.filePath("en_US-amy-low.onnx")).size(), 2 * kMiB);
    EXPECT_TRUE(QFileInfo(voice.filePath("tokens.txt")).isFile());
    EXPECT_TRUE(QFileInfo(voice.filePath("espeak-ng-data/x")).isFile());
    // The downloaded archive must not stay beside the files unpacked from it.
    EXPECT_FALSE(QFileInfo::exists(voice.filePath("voice.tar.bz2")));
    EXPECT_FALSE(QFileInfo::exists(voice.filePath("evil-link")));
    // Nowhere under the test's root, nor beside it.
    EXPECT_TRUE(filesNamed(QFileInfo(AppPaths::supportDir()).absolutePath(), "evil").isEmpty());
    EXPECT_FALSE(QFileInfo::exists("/tmp/evil-absolute"));

    // With a known length the download reports up to 80, then come 84 and 100, so the shortest
    // valid list is 80, 84, 100. The assertion also guards the index size() - 3 used below.
    ASSERT_GE(progress.size(), 3);
    EXPECT_EQ(progress.mid(progress.size() - 2), (QList<int>{84, 100}));
    // Walks all but the last two values. For a list such as 0, 40, 80, 84, 100 it checks 0, 40 and
    // 80. The comparison is strict, so reporting the same percentage twice would fail.
    for (qsizetype i = 0; i + 2 < progress.size(); ++i) {
        EXPECT_TRUE(progress[i] >= 0 && progress[i] <= 80) << progress[i];
        if (i > 0) {
            EXPECT_GT(progress[i], progress[i - 1]);
        }
    }
    EXPECT_EQ(progress[progress.size() - 3], 80);
    EXPECT_TRUE(runSync(voices().isInstalled("sherpa-en-amy")));
    EXPECT_EQ(runSync(voices().listInstalledIds()), QStringList{"sherpa-en-amy"});
}

TEST_F(SherpaTtsTest, WithoutAContentLengthOnlyTheLastTwoStepsAreReported)
{
    const QByteArray archive = voiceArchive();
    FakeResponse body = FakeResponse::text(200, archive, "application/x-bzip2");
    // Without a length there is no share of the download to work out, so no value below 84 may
    // appear.
    body.noContentLength = true;
    backend->route("GET", "/voices/amy.tar.bz2", body);
    pin("/voices/amy.tar.bz2", archive);
    QList<int> progress;
    EXPECT_TRUE(runSync(voices().install("sherpa-en-amy", url("/voices/amy.tar.bz2"), [&](int p) { progress << p; })));
    EXPECT_EQ(progress, (QList<int>{84, 100}));
}

TEST_F(SherpaTtsTest, AFailedInstallAnswersNoWithOneLine)
{
    const QByteArray archive = voiceArchive();
    backend->route("GET", "/voices/amy.tar.bz2", FakeResponse::text(200, archive, "application/x-bzip2"));
    backend->route("GET", "/voices/missing.tar.bz2", FakeResponse::json(404, Json{{"error", "not found"}}));
    backend->route("GET", "/voices/broken.tar.bz2", FakeResponse::text(200, QByteArray(4096, 'x')));
    backend->route("GET", "/voices/unpinned.tar.bz2", FakeResponse::text(200, archive));
    // The address is pinned, but to the hash of other bytes, so the download runs to its end and
    // then fails the comparison.
    pin("/voices/amy.tar.bz2", "other bytes");
    // Pinned so that the request is really made and the 404 is what fails.
    pin("/voices/missing.tar.bz2", archive);
    // This pin matches the served bytes, so the hash check passes and the failure comes from
    // unpacking something that is not an archive.
    pin("/voices/broken.tar.bz2", QByteArray(4096, 'x'));
    // Only the scheme differs from the pinned address, and the route behind it would serve a real
    // archive.
    const QString plain = QString(url("/voices/amy.tar.bz2")).replace("https://", "http://");
    struct Case {
        QString address;
        QString says;
    };
    const QList<Case> cases{
        {url("/voices/missing.tar.bz2"), "failed: HTTP 404 for " + url("/voices/missing.tar.bz2")},
        {url("/voices/amy.tar.bz2"), "SHA-256"},
        {url("/voices/broken.tar.bz2"), "failed: "},
        {url("/voices/unpinned.tar.bz2"), "failed: "},
        {plain, "failed: "},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that the count of one line below covers a single
        // install.
        ScopedDebugCapture log;
        EXPECT_FALSE(runSync(voices().install("sherpa-en-amy", c.address, {}))) << c.address.toStdString();
        const QStringList lines = log.matching("[SherpaTts] install sherpa-en-amy");
        ASSERT_EQ(lines.size(), 1) << c.address.toStdString();
        EXPECT_TRUE(lines.first().contains(c.says)) << lines.first().toStdString();
        EXPECT_FALSE(runSync(voices().isInstalled("sherpa-en-amy")));
    }
    // Neither the unpinned address nor the plain one was asked for.
    EXPECT_TRUE(backend->requestsTo("GET", "/voices/unpinned.tar.bz2").isEmpty());
    // The one request belongs to the wrong-hash case, which has to download before it can compare.
    EXPECT_EQ(backend->requestsTo("GET", "/voices/amy.tar.bz2").size(), 1);
}

TEST_F(SherpaTtsTest, AnIdThatIsNotOneFolderNameTouchesNothing)
{
    const QByteArray archive = voiceArchive();
    backend->route("GET", "/voices/amy.tar.bz2", FakeResponse::text(200, archive, "application/x-bzip2"));
    pin("/voices/amy.tar.bz2", archive);
    // This voice is the witness. Joined to the base folder, an empty id or "." is that folder
    // itself and ".." is its parent, so a delete that accepted them would take the voice away too.
    layVoice("sherpa-en-amy", 2 * kMiB);
    const QString support = AppPaths::supportDir();
    for (const QString id : {"a/b", "a\\b", "..", ".", "", "../sherpa_tts"}) {
        EXPECT_FALSE(runSync(voices().install(id, url("/voices/amy.tar.bz2"), {}))) << id.toStdString();
        EXPECT_FALSE(runSync(voices().isInstalled(id)));
        EXPECT_FALSE(runSync(voices().synthesizeToFile(id, "Hello")).has_value());
        runSync(voices().deleteVoice(id));
    }
    // The archive is routed and pinned, so the lack of any request shows that the id is refused
    // before the download.
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_TRUE(QFileInfo(support).isDir());
    EXPECT_TRUE(runSync(voices().isInstalled("sherpa-en-amy")));
    // An install that took "a/b" as a path would have left this folder behind.
    EXPECT_FALSE(QFileInfo::exists(QDir(SherpaTts::baseDir()).filePath("a")));
}

// --- what counts as installed ---

TEST_F(SherpaTtsTest, AVoiceNeedsAModelOverOneMebibyteAndATokenTable)
{
    // A negative modelBytes means no model file at all, and sub is the path below the voice folder
    // where the files are put.
    struct Case {
        const char* id;
        qint64 modelBytes;
        bool tokens;
        const char* sub;
        bool installed;
    };
    // The limit is exclusive: 1048576 bytes are not enough, 1048577 are. The nested case shows
    // that model and tokens are also found in deeper folders.
    const Case cases[] = {
        {"sherpa-en-exact", kMiB, true, "", false},
        {"sherpa-en-above", kMiB + 1, true, "", true},
        {"sherpa-en-notokens", 2 * kMiB, false, "", false},
        {"sherpa-en-nomodel", -1, true, "", false},
        {"sherpa-en-nested", 2 * kMiB, true, "/deep/er", true},
    };
    // The folders stay in place after each round, because the listing below counts on the two that
    // are installed.
    for (const Case& c : cases) {
        layVoice(c.id, c.modelBytes, c.tokens, c.sub);
        EXPECT_EQ(runSync(voices().isInstalled(c.id)), c.installed) << c.id;
    }
    // Laid as b before a, so the sorted answer below cannot come from the order of creation.
    layVoice("sherpa-de-b", 2 * kMiB);
    layVoice("sherpa-de-a", 2 * kMiB);
    // Big enough for a model, but a file and not a folder, so it must not be listed.
    QFile loose(QDir(SherpaTts::baseDir()).filePath("sherpa-en-loose"));
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    loose.resize(2 * kMiB);
    loose.close();
    EXPECT_EQ(runSync(voices().listInstalledIds()),
              (QStringList{"sherpa-de-a", "sherpa-de-b", "sherpa-en-above", "sherpa-en-nested"}));
}

TEST_F(SherpaTtsTest, NoVoicesFolderListsNothing)
{
    // Listing is a pure read: it has to cope with a missing base folder and must not create it.
    EXPECT_TRUE(runSync(voices().listInstalledIds()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(SherpaTts::baseDir()));
}

// --- the WAV file ---

TEST_F(SherpaTtsTest, TheWavWriterClampsRoundsAndReadsBackWithSox)
{
    // Worked through with a scale of 32767: 0.5 gives 16383.5 and rounds to 16384; 1.5 is clamped
    // to 1 and gives 32767; -2 is clamped to -1 and gives -32767, not -32768; 0.00001 gives about
    // 0.33 and rounds to 0.
    const std::vector<float> samples{0.5F, 1.5F, -2.0F, 0.00001F};
    const QByteArray wav = SherpaTts::floatPcmToWav(samples, 22050);
    ASSERT_EQ(wav.size(), 44 + 8);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out the first eight bytes of the file: 52 - 8 is 44, the same as 36 +
    // 8.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), 36u + 8u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    // Offset 28 holds the byte rate: 22050 samples a second, one channel, two bytes each. Offset
    // 40 holds the length of the sample data alone.
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 28), 44100u);
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 40), 8u);
    QList<qint16> values;
    for (int i = 0; i < 4; ++i)
        values << qFromLittleEndian<qint16>(wav.constData() + 44 + 2 * i);
    EXPECT_EQ(values, (QList<qint16>{16384, 32767, -32767, 0}));

    const QString path = QDir(AppPaths::cacheDir()).filePath("probe.wav");
    // Opening a file for writing does not create its parent folders.
    QDir().mkpath(AppPaths::cacheDir());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(wav);
    // Closed before soxi runs, so that the other process sees all the buffered bytes.
    file.close();
    // Each flag makes soxi print one property. The lambda returns a value, so it can only use
    // EXPECT; the fatal ASSERT forms need a void function.
    const auto soxi = [&](const char* flag) {
        QProcess p;
        p.start("soxi", {flag, path});
        EXPECT_TRUE(p.waitForFinished(5000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    EXPECT_EQ(soxi("-c"), "1");
    EXPECT_EQ(soxi("-b"), "16");
    EXPECT_EQ(soxi("-r"), "22050");
    EXPECT_EQ(soxi("-s"), "4");
    EXPECT_EQ(soxi("-e"), "Signed Integer PCM");
}

// --- speaking through the engine ---

TEST_F(SherpaTtsTest, TheEngineFindsTheFirstVoiceOfTheLanguageAndLoadsItOnce)
{
    // Gyro is laid before dune, yet dune is expected below: the first voice of a language goes by
    // name, not by age.
    layVoice("sherpa-fa-gyro", 2 * kMiB);
    layVoice("sherpa-fa-dune", 2 * kMiB);
    layVoice("sherpa-en-amy", 2 * kMiB);
    QDir(QDir(SherpaTts::baseDir()).filePath("sherpa-fa-dune")).mkpath("espeak-ng-data");
    const std::unique_ptr<TtsEngine> engine = buildTtsEngine(TtsEngineKind::neural);
    ASSERT_TRUE(engine);
    EXPECT_TRUE(engine->isAvailable());

    // Five equal utterances load the model once but generate five times, so a file already written
    // for the same text is not reused in place of generating. The runtime gets the trimmed
    // "Salam", while the file name comes from the text with its spaces.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(runSync(engine->speak(" Salam ", std::nullopt, QString("fa-IR"))));
    EXPECT_EQ(runtime->creates, 1);
    EXPECT_EQ(runtime->generates, 5);
    ASSERT_EQ(runtime->configs.size(), 1);
    const NeuralTtsConfig& c = runtime->configs.first();
    const QString dune = QDir(SherpaTts::baseDir()).filePath("sherpa-fa-dune");
    EXPECT_EQ(c.model, dune + "/voice.ONNX");
    EXPECT_EQ(c.tokens, dune + "/tokens.txt");
    EXPECT_EQ(c.dataDir, dune + "/espeak-ng-data");
    EXPECT_DOUBLE_EQ(c.noiseScale, 0.667);
    EXPECT_DOUBLE_EQ(c.noiseScaleW, 0.8);
    EXPECT_EQ(c.numThreads, 2);
    EXPECT_EQ(c.provider, "cpu");
    EXPECT_EQ(c.maxNumSentences, 2);
    EXPECT_EQ(runtime->texts.first(), "Salam");
    // The parentheses matter: this is a list of five zeros, whereas braces would make a list of
    // the two values 5 and 0.
    EXPECT_EQ(runtime->speakers, (QList<int>(5, 0)));
    EXPECT_EQ(runtime->speeds, (QList<double>(5, 1.0)));

    // One player for every utterance, playing the private file of that text.
    ASSERT_EQ(players->all.size(), 1u);
    EXPECT_EQ(players->all[0]->file, SherpaTts::utterancePath(" Salam "));
    EXPECT_TRUE(PrivateAudioFiles::owns(players->all[0]->file));
    // 5 * 16000 / 50 is 1600 samples; at two bytes each plus the 44-byte header that makes 3244
    // bytes.
    EXPECT_EQ(players->all[0]->fileBytes.size(), 44 + 2 * (5 * 16000 / 50));
    EXPECT_EQ(QFile(players->all[0]->file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // A voice id is used as given; none of that language is a no.
    EXPECT_TRUE(runSync(engine->speak("Hi", QString("sherpa-en-amy"), QString("fa-IR"))));
    EXPECT_EQ(runtime->creates, 2);
    EXPECT_FALSE(runSync(engine->speak("Hallo", std::nullopt, QString("de-DE"))));
    EXPECT_FALSE(runSync(engine->speak("   ", QString("sherpa-en-amy"))));
    EXPECT_FALSE(runSync(engine->speak("Hi", QString("sherpa-en-missing"))));

    // Deleted: freed, and the next utterance has no voice.
    runSync(voices().deleteVoice("sherpa-fa-dune"));
    // Two voices are loaded by now, so a count of one shows that only the deleted voice's model
    // was freed.
    EXPECT_EQ(runtime->frees, 1);
    EXPECT_FALSE(voices().isLoaded("sherpa-fa-dune"));
    EXPECT_FALSE(QFileInfo::exists(dune));
    EXPECT_FALSE(runSync(voices().speak("sherpa-fa-dune", "Salam")));
    // The engine moves on to the next voice of the language.
    EXPECT_TRUE(runSync(engine->speak("Salam", std::nullopt, QString("fa"))));
    EXPECT_EQ(runtime->configs.last().model, QDir(SherpaTts::baseDir()).filePath("sherpa-fa-gyro/voice.ONNX"));
}

TEST_F(SherpaTtsTest, EngineVoicesAreTheInstalledOnesDescribed)
{
    layVoice("sherpa-fa-gyro", 2 * kMiB);
    layVoice("sherpa-de-thorsten-low", 2 * kMiB);
    // Exactly at the limit and so not installed; it must be missing from the engine's list as
    // well.
    layVoice("sherpa-en-half", kMiB);
    NeuralTtsEngine engine(voices());
    const QList<TtsVoice> listed = runSync(engine.listVoices());
    EXPECT_EQ(listed,
              (QList<TtsVoice>{describeNeuralVoice("sherpa-de-thorsten-low"), describeNeuralVoice("sherpa-fa-gyro")}));
}

TEST(DescribeNeuralVoice, KnownIdsByTableOthersByTheirParts)
{
    struct Case {
        const char* id;
        const char* name;
        const char* locale;
        std::optional<QString> gender;
    };
    // An unknown id is split as sherpa, language, rest: "sherpa-de-thorsten-low" becomes "Thorsten
    // low (neural)" with the locale "de", and "PT" is lowered to "pt". Without a rest the name
    // stays the id itself, though "sherpa-en-" still gives its locale.
    const Case cases[] = {
        {"sherpa-en-cori", "Cori — English UK (female)", "en-GB", QString("Female")},
        {"sherpa-fa-gyro", "Cedar — Persian (male)", "fa-IR", QString("Male")},
        {"sherpa-en-lessac", "Onyx — English US (neutral)", "en-US", std::nullopt},
        {"sherpa-de-thorsten-low", "Thorsten low (neural)", "de", std::nullopt},
        {"sherpa-PT-faber", "Faber (neural)", "pt", std::nullopt},
        {"sherpa-x", "sherpa-x", "", std::nullopt},
        {"voice-en-amy", "voice-en-amy", "", std::nullopt},
        {"sherpa-en-", "sherpa-en-", "en", std::nullopt},
    };
    for (const Case& c : cases) {
        // Read as UTF-8 because the expected names contain a long dash.
        const TtsVoice v = describeNeuralVoice(QString::fromUtf8(c.id));
        EXPECT_EQ(v.id, QString::fromUtf8(c.id));
        EXPECT_EQ(v.name, QString::fromUtf8(c.name)) << c.id;
        EXPECT_EQ(v.locale, QString::fromUtf8(c.locale)) << c.id;
        EXPECT_EQ(v.gender, c.gender) << c.id;
        EXPECT_TRUE(v.natural);
    }
}

TEST_F(SherpaTtsTest, UtterancesAreKeptAsABoundedCacheByText)
{
    layVoice("sherpa-en-amy", 2 * kMiB);
    EXPECT_EQ(runSync(voices().synthesizeToFile("sherpa-en-amy", "same")),
              runSync(voices().synthesizeToFile("sherpa-en-amy", "same")));
    // The trailing space counts: the file is chosen by the text as given, before trimming.
    EXPECT_NE(runSync(voices().synthesizeToFile("sherpa-en-amy", "same ")),
              runSync(voices().synthesizeToFile("sherpa-en-amy", "same")));
    QStringList paths;
    for (int i = 0; i < SherpaTts::kKeptUtterances + 5; ++i)
        paths << runSync(voices().synthesizeToFile("sherpa-en-amy", QString("utterance %1").arg(i))).value_or("");
    const QStringList kept = QDir(PrivateAudioFiles::folder()).entryList({"sherpatts_*.wav"}, QDir::Files, QDir::Name);
    // With "same" and "same " before the loop, seven more distinct texts than the limit were
    // spoken, so the seven oldest files have to be gone.
    EXPECT_EQ(kept.size(), SherpaTts::kKeptUtterances);
    EXPECT_TRUE(QFileInfo::exists(paths.last()));
    EXPECT_FALSE(QFileInfo::exists(paths.first()));
    EXPECT_FALSE(runSync(voices().synthesizeToFile("sherpa-en-amy", " \n ")).has_value());
}

TEST_F(SherpaTtsTest, AVoiceTheRuntimeCannotLoadOrPlayIsANoWithItsLine)
{
    layVoice("sherpa-en-amy", 2 * kMiB);
    runtime->failCreate = true;
    {
        ScopedDebugCapture log;
        EXPECT_FALSE(runSync(voices().speak("sherpa-en-amy", "Hello")));
        EXPECT_EQ(log.matching("[SherpaTts] synthesize sherpa-en-amy failed: the model cannot be loaded").size(), 1);
    }
    // The same voice has to load now, so the failed attempt must not be remembered; otherwise the
    // play error below would never be reached.
    runtime->failCreate = false;
    players->refuseFiles = true;
    ScopedDebugCapture log;
    EXPECT_FALSE(runSync(voices().speak("sherpa-en-amy", "Hello")));
    EXPECT_TRUE(log.contains("[SherpaTts] play failed: unplayable"));
    // Stopping reaches the shared player.
    runSync(voices().stop());
    // Indexing the first player relies on the refused playback having created one.
    EXPECT_GE(players->all[0]->stops, 2);
}

}  // namespace
