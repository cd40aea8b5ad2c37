// Which models a picker lists and in which order, the texts and actions of a
// model row in each install state, and the advice for refused downloads.
#include <gtest/gtest.h>

#include "app/features/edge_ai/domain/model_picker_rules.h"
#include "app/features/edge_ai/presentation/model_row_view.h"
#include "app/platform/app_config.h"

namespace casoru {
namespace {

// Checks the picker's rules as plain function calls, with no view or container involved. Entries
// are built here with chat and text as defaults, a name that falls back to the id and an address
// derived from it; a test then overwrites just the fields it is about. sortPickerEntries filters
// and orders such entries, while describeModelRow turns one entry and its install status into the
// texts and flags of a row. The tests mainly walk tables of cases and print the case's label when
// a check fails. The advice test also swaps the installed AppConfig and has to put the defaults
// back.
ModelEntry pickerEntry(const QString& id, qint64 sizeMb, const QString& publisher = QStringLiteral("acme"),
                       const QString& name = {})
{
    ModelEntry e;
    e.id = id;
    e.name = name.isEmpty() ? id : name;
    e.publisher = publisher;
    e.tasks = {ModelTask::chat};
    e.modalities = {ModelModality::text};
    e.url = QStringLiteral("https://files.example/") + id + QStringLiteral(".task");
    e.sizeMb = sizeMb;
    return e;
}

QStringList idsOf(const QList<PickerEntry>& rows)
{
    QStringList ids;
    for (const PickerEntry& r : rows)
        ids << r.entry.id;
    return ids;
}

// --- what is listed ---

TEST(PickerList, DropsWhatNeedsMoreThanTheComputersTotalMemory)
{
    ModelEntry tooBig = pickerEntry("too-big", 6000);     // needs 9,000 MB
    ModelEntry fits = pickerEntry("fits", 5000);          // needs 7,500 MB
    ModelEntry measured = pickerEntry("measured", 6000);  // estimate 9,000 MB, measured 5,000 MB
    ModelEntry sizeless = pickerEntry("sizeless", 0);     // needs nothing known
    // This entry is part of the input in each case and of no expected list, so the task filter is
    // checked along with the memory limit.
    ModelEntry otherTask = pickerEntry("voice", 10);
    otherTask.tasks = {ModelTask::tts};
    const QList<ModelEntry> all{tooBig, fits, measured, sizeless, otherTask};
    // One id has a figure; the others still go by their estimate of one and a half times the size.
    // 6000 MB gives 9000 MB, over a total of 8192, so too-big drops out while the measured 5000 MB
    // keeps its equally large neighbour.
    const QHash<QString, qint64> figures{{"measured", 5000}};

    struct Case {
        const char* what;
        std::optional<qint64> totalMb;
        std::optional<QHash<QString, qint64>> measured;
        QStringList listed;
    };
    for (const Case& c : {
             Case{"the sheet reads no figures", 8192, std::nullopt, {"fits", "sizeless"}},
             Case{"the inline list keeps a model measured below the total",
                  8192,
                  figures,
                  {"fits", "measured", "sizeless"}},
             Case{"a probe that found nothing drops nothing",
                  std::nullopt,
                  std::nullopt,
                  {"too-big", "fits", "measured", "sizeless"}},
             Case{"a need equal to the total stays", 9000, std::nullopt, {"too-big", "fits", "measured", "sizeless"}},
         }) {
        // The installed flags stay nullopt and the measured figures come last. With nullopt for
        // the total there is no limit to compare with, so even a model with a large estimate is
        // kept.
        const QList<PickerEntry> rows = sortPickerEntries(all, c.totalMb, std::nullopt, ModelTask::chat, c.measured);
        QStringList listed = idsOf(rows);
        QStringList expected = c.listed;
        // Both sides are sorted, so a case checks membership and leaves the order to the next
        // test. The case is const, hence the copy of its list.
        listed.sort();
        expected.sort();
        EXPECT_EQ(listed, expected) << c.what;
    }
    // The measured figure travels with the row that has one.
    const QList<PickerEntry> rows = sortPickerEntries(all, 8192, std::nullopt, ModelTask::chat, figures);
    // The expected value spells out optional<qint64> so that both branches of the conditional
    // share a type. Rows without a figure have to carry nullopt, not their estimate and not zero.
    for (const PickerEntry& r : rows)
        EXPECT_EQ(r.measuredMb, r.entry.id == "measured" ? std::optional<qint64>(5000) : std::nullopt)
            << r.entry.id.toStdString();
}

// The input starts with the model expected last, so an unsorted result fails. "Google" ranks with
// "google", which shows that letter case is ignored. Within that publisher version 3 precedes
// version 2, and at version 3 the 500 MB model precedes the 2500 MB one. "alpha labs" and "Qwen"
// belong to no hub publisher and follow in text order.
TEST(PickerList, OrdersInstalledThenHubPublishersThenPublisherVersionAndSize)
{
    const ModelEntry gemma2 = pickerEntry("gemma-2-2b-it", 1500, "google");
    const ModelEntry gemma3big = pickerEntry("gemma-3-4b-it", 2500, "google");
    const ModelEntry gemma3small = pickerEntry("gemma-3-1b-it", 500, "Google");
    const ModelEntry litert = pickerEntry("litert-x", 900, "litert-community");
    const ModelEntry qwen = pickerEntry("qwen2.5-1.5b-instruct", 1500, "Qwen");
    const ModelEntry alpha = pickerEntry("alpha-1", 100, "alpha labs");
    const QList<ModelEntry> all{qwen, gemma2, alpha, litert, gemma3big, gemma3small};

    // Equal keys go by size; "google" and "litert-community" are one rank
    // but still two publishers in text order.
    EXPECT_EQ(idsOf(sortPickerEntries(all, std::nullopt, std::nullopt, ModelTask::chat)),
              (QStringList{"gemma-3-1b-it", "gemma-3-4b-it", "gemma-2-2b-it", "litert-x", "alpha-1",
                           "qwen2.5-1.5b-instruct"}));
    // Known flags put an installed model of another publisher first; an id
    // missing from the map counts as not installed.
    const QHash<QString, bool> installed{{"qwen2.5-1.5b-instruct", true}, {"gemma-2-2b-it", false}};
    // Only the first row is compared: the installed flag has to lift qwen from last place above
    // the hub publishers.
    EXPECT_EQ(idsOf(sortPickerEntries(all, std::nullopt, installed, ModelTask::chat)).first(), "qwen2.5-1.5b-instruct");
}

// The key is the whole part of the family number, so 2.5 gives 2. A number followed by b or m is a
// size: tinyllama-1.1b gives 0, which means the 1 for deepseek-r1 comes from "r1" and not from
// "1.5b". 2024 is passed over as a year. The twenty-digit number does not fit an int and has to
// give 0 rather than an overflowed value.
TEST(PickerList, VersionKeyReadsTheFamilyNumberAndSkipsSizesAndYears)
{
    struct Case {
        const char* id;
        const char* name;
        int key;
    };
    for (const Case& c :
         {Case{"gemma-3n-e2b-it", "Gemma 3n E2B IT", 3}, Case{"qwen2.5-1.5b-instruct", "Qwen2.5 1.5B Instruct", 2},
          Case{"deepseek-r1-distill-qwen-1.5b", "DeepSeek R1 Distill Qwen 1.5B", 1},
          Case{"tinyllama-1.1b-chat", "TinyLlama 1.1B Chat", 0}, Case{"phi-2024-mini", "Phi 2024 Mini", 0},
          Case{"gemma3-1b-it-int4", "Gemma3 1B IT q4", 3}, Case{"smol-270m", "Smol 270M q8_0", 0},
          Case{"big-99999999999999999999", "x", 0}}) {
        ModelEntry e = pickerEntry(QString::fromLatin1(c.id), 1);
        // Id and name are set separately because both travel in the entry. A later digit in
        // either, such as the 4 in "int4" or "q4", must not replace the 3 of gemma3.
        e.name = QString::fromUtf8(c.name);
        EXPECT_EQ(modelVersionKey(e), c.key) << c.id;
    }
}

// --- texts ---

TEST(PickerTexts, SizesGoToGigabytesWithADecimalBelowTen)
{
    // The unit and the decimal are chosen from the megabytes before rounding. 10239 / 1024 is
    // 9.999, still below ten, so it keeps its decimal and prints as "10.0 GB"; 10240 is exactly
    // ten and prints as "10 GB".
    for (const auto& [mb, text] :
         {std::pair{0, "0 MB"}, std::pair{1023, "1023 MB"}, std::pair{1024, "1.0 GB"}, std::pair{1536, "1.5 GB"},
          std::pair{10239, "10.0 GB"}, std::pair{10240, "10 GB"}, std::pair{30720, "30 GB"}})
        EXPECT_EQ(formatModelSize(mb), text) << mb;
}

TEST(PickerTexts, RefusedDownloadsGetTheAdviceThatFits)
{
    AppConfig config = AppConfig::builtInDefaults();
    // classify403 receives only a message and an entry, so the token page address expected below
    // has to come from the installed config. The base ends in a slash, and the result must still
    // hold a single one before "settings".
    config.modelHubBaseUrl = QStringLiteral("https://hub.example/");
    installAppConfig(config);
    ModelEntry licensed = pickerEntry("gated", 500, "google");
    licensed.licenseUrl = QStringLiteral("https://hub.example/google/gated");
    const ModelEntry unlicensed = pickerEntry("plain", 500);
    // A copy of the licensed entry whose licence address is no web page; its refusal is expected
    // to give no hint.
    ModelEntry scripted = licensed;
    scripted.licenseUrl = QStringLiteral("javascript:alert(1)");

    struct Case {
        const char* message;
        const ModelEntry* entry;
        std::optional<AccessHintKind> kind;
    };
    // Token wording wins with or without a licence and in any letter case. The licence advice also
    // needs a licence page to point at: the same "restricted" message gives a hint for the
    // licensed entry and none for the plain one. A connection failure or an empty message gives
    // none even when a licence is known.
    for (const Case& c : {
             Case{"Your fine-grained token cannot read this", &unlicensed, AccessHintKind::tokenPermission},
             Case{"Please ENABLE ACCESS TO PUBLIC GATED REPOSITORIES", &licensed, AccessHintKind::tokenPermission},
             Case{"HTTP 403: access to model google/gated is restricted", &licensed, AccessHintKind::license},
             Case{"You are not in the authorized list", &licensed, AccessHintKind::license},
             Case{"HTTP 403: access to model google/gated is restricted", &unlicensed, std::nullopt},
             Case{"HTTP 403: forbidden", &scripted, std::nullopt},
             Case{"Voice download failed — check your connection.", &licensed, std::nullopt},
             Case{"", &licensed, std::nullopt},
         }) {
        const std::optional<AccessHint> hint = classify403(QString::fromUtf8(c.message), *c.entry);
        // ASSERT leaves the test on a mismatch, so the lines below never dereference an empty hint
        // or an empty expected kind.
        ASSERT_EQ(hint.has_value(), c.kind.has_value()) << c.message;
        if (!hint)
            continue;
        EXPECT_EQ(hint->kind, *c.kind) << c.message;
        if (hint->kind == AccessHintKind::tokenPermission) {
            EXPECT_EQ(hint->title, "Token permission missing");
            EXPECT_EQ(hint->url, "https://hub.example/settings/tokens");
        } else {
            EXPECT_EQ(hint->title, "Access not granted yet");
            EXPECT_EQ(hint->url, "https://hub.example/google/gated");
            // A user is pointed at the settings page, not at a source file.
            EXPECT_TRUE(hint->message.contains("LocalAI Settings")) << hint->message.toStdString();
        }
    }
    // The installed config outlives this test, so the defaults go back for whatever runs next in
    // the same process.
    installAppConfig(AppConfig::builtInDefaults());
}

// --- a row in each state ---

TEST(ModelRowLooks, EachInstallStateOffersItsActions)
{
    ModelEntry voice = pickerEntry("sherpa-en-amy", 64, "k2-fsa");
    voice.tasks = {ModelTask::tts};
    voice.licenseUrl = QStringLiteral("https://example.org/LICENSE");
    ModelEntry whisper = pickerEntry("whisper-cli", 142, "whisper.cpp");
    whisper.modelType = CatalogModelType::platform;
    // Shares the platform type with the whisper entry, yet the table expects a delete button for
    // whisper only. The type alone therefore cannot decide canDelete.
    ModelEntry system = pickerEntry("system-tts", 0, "");
    system.modelType = CatalogModelType::platform;

    struct Case {
        const char* what;
        const ModelEntry* entry;
        InstallStatus status;
        bool active;
        QString phase, progressText;
        bool indeterminate;
        double value;
        bool useEnabled, canDelete;
        QString useLabel;
    };
    // Zero percent counts as starting and has an indeterminate bar; from there the bar value is
    // the percentage over 100, so 37 gives 0.37. At 140 the text keeps the reported figure while
    // the bar stops at 1.0. Use is enabled only for an installed model that is not active, but the
    // active one can still be deleted.
    for (const Case& c : {
             Case{"not installed", &voice, InstallStatus::notInstalled(), false, "notInstalled", "", false, 0, false,
                  false, "Use"},
             Case{"starting", &voice, InstallStatus::downloading(0), false, "downloading", "Starting download…", true,
                  0, false, false, "Use"},
             Case{"under way", &voice, InstallStatus::downloading(37), false, "downloading", "Downloading… 37%", false,
                  0.37, false, false, "Use"},
             Case{"past the end", &voice, InstallStatus::downloading(140), false, "downloading", "Downloading… 140%",
                  false, 1.0, false, false, "Use"},
             Case{"installed voice", &voice, InstallStatus::installed(), false, "installed", "", false, 0, true, true,
                  "Use"},
             Case{"in use", &voice, InstallStatus::installed(), true, "installed", "", false, 0, false, true, "In use"},
             Case{"the whisper engine", &whisper, InstallStatus::installed(), false, "installed", "", false, 0, true,
                  true, "Use"},
             Case{"a built-in engine", &system, InstallStatus::installed(), false, "installed", "", false, 0, true,
                  false, "Use"},
         }) {
        const ModelRowView v = describeModelRow(*c.entry, c.status, c.active, std::nullopt);
        EXPECT_EQ(v.phase, c.phase) << c.what;
        EXPECT_EQ(v.progressText, c.progressText) << c.what;
        EXPECT_EQ(v.progressIndeterminate, c.indeterminate) << c.what;
        // The value comes from a division, so it is compared with the tolerance of a few rounding
        // steps that DOUBLE_EQ allows.
        EXPECT_DOUBLE_EQ(v.progressValue, c.value) << c.what;
        EXPECT_EQ(v.useEnabled, c.useEnabled) << c.what;
        EXPECT_EQ(v.canDelete, c.canDelete) << c.what;
        EXPECT_EQ(v.useLabel, c.useLabel) << c.what;
    }
}

TEST(ModelRowLooks, TheFailureViewNamesTheAdviceAndItsButton)
{
    ModelEntry gated = pickerEntry("gemma-x", 500, "google");
    gated.licenseUrl = QStringLiteral("https://hub.example/google/gemma-x");
    const ModelEntry plain = pickerEntry("plain", 500);
    struct Case {
        const ModelEntry* entry;
        const char* message;
        const char* action;
    };
    // The two entries get the same messages. The licence advice depends on the entry having a
    // licence page, while the token advice appears for both.
    for (const Case& c : {Case{&gated, "403 Client Error: access is restricted", "Request access"},
                          Case{&plain, "403 Client Error: access is restricted", ""},
                          Case{&plain, "needs a fine-grained token permission", "Open token settings"},
                          Case{&gated, "needs a fine-grained token permission", "Open token settings"}}) {
        const ModelRowView v =
            describeModelRow(*c.entry, InstallStatus::failed(QString::fromUtf8(c.message)), false, std::nullopt);
        EXPECT_EQ(v.phase, "failed");
        EXPECT_EQ(v.failureText, QString::fromUtf8(c.message));
        EXPECT_EQ(v.hintAction, QString::fromUtf8(c.action)) << c.message;
        // Looks at the first character of the expected label: an empty label means that the view
        // must carry no hint at all.
        EXPECT_EQ(v.hint.has_value(), *c.action != 0) << c.message;
    }
}

TEST(ModelRowLooks, ChipsShowSizeMemoryPublisherAndMarks)
{
    ModelEntry e = pickerEntry("vision", 2048, "google");
    // Has no influence on the expected chips: the memory chip reads "~3.0 GB RAM" from 2048 × 1.5
    // = 3072 MB, not 100 MB.
    e.minRamMb = 100;
    e.gated = true;
    // Text is the plain case and gets no chip, so four modalities give three marks.
    e.modalities = {ModelModality::text, ModelModality::image, ModelModality::audio, ModelModality::functionCalling};
    auto texts = [](const ModelRowView& v) {
        QStringList out;
        for (const QVariant& chip : v.metaChips)
            out << chip.toMap().value("text").toString();
        return out;
    };
    EXPECT_EQ(texts(describeModelRow(e, {}, false, std::nullopt)),
              (QStringList{"2.0 GB", "~3.0 GB RAM", "google", "Gated (HF)", "Image", "Audio", "Tools"}));
    // A measured figure replaces the estimate and loses the tilde that marks a guess.
    EXPECT_EQ(texts(describeModelRow(e, {}, false, 900)).at(1), "900 MB RAM");

    // Without a size or a publisher, and with a licence that is no web page.
    ModelEntry bare = pickerEntry(QString(300, QLatin1Char('n')), 0, "");
    // The 300-character id must show up in no chip. A size of 0 still prints as "0 MB" but gives
    // no memory chip, and the empty publisher gives none either.
    bare.licenseUrl = QStringLiteral("javascript:x");
    const ModelRowView v = describeModelRow(bare, {}, false, std::nullopt);
    EXPECT_EQ(texts(v), QStringList{"0 MB"});
    EXPECT_FALSE(v.hasLicense);
    bare.licenseUrl = QStringLiteral("file:///etc/passwd");
    EXPECT_FALSE(describeModelRow(bare, {}, false, std::nullopt).hasLicense);
    // Only the address changes between these checks, so its scheme is what turns the licence link
    // on.
    bare.licenseUrl = QStringLiteral("https://example.org/licence");
    EXPECT_TRUE(describeModelRow(bare, {}, false, std::nullopt).hasLicense);
}

}  // namespace
}  // namespace casoru
