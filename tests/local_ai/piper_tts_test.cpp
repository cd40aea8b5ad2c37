// Piper voices against a release and voice server on loopback: the program's
// archive (a generated zip) unpacks with libarchive into piper/bin, the
// voice and its configuration land in piper/voices, and progress follows
// its phases.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "app/core/service_registry.h"
#include "app/platform/pinned_download.h"
#include "app/voice_assist/piper_tts.h"
#include "tests/support/api_fixture.h"
#include "tests/support/zip_maker.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Gives the SHA-256 digest as 64 lower-case hex digits, the form in which PiperSettings receives
// the expected digest of the archive.
QString piperHex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Serves a small program archive, a voice and its configuration from the fake backend, then
// registers the archive with its digest and the voice by its address. Tests replace a route or the
// settings to make one step fail.
class PiperTtsTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        // The mode 0755 is what lets the unpacked program count as executable. The last entry
        // tries to climb out of the directory it is unpacked into.
        release = makeZip({ZipEntry::dir("piper/"),
                           {"piper/piper", "#!/bin/sh\nexit 0\n", 0755},
                           {"piper/libpiper_phonemize.so.1", "lib"},
                           {"../outside", "x"}});
        voice = QByteArray(1536 * 1024, 'v');
        backend->route("GET", "/piper/piper.zip", FakeResponse::text(200, release, "application/zip"));
        backend->route("GET", "/voices/en_US-amy-low.onnx", FakeResponse::text(200, voice, "application/octet-stream"));
        backend->route("GET", "/voices/en_US-amy-low.onnx.json",
                       FakeResponse::json(200, Json{{"audio", {{"sample_rate", 16000}}}}));
        PiperSettings::install({backend->baseUrl() + "/piper/piper.zip", piperHex(release)});
        // The voice comes without a digest, so its address is allowed by name instead; another
        // address on the same server stays refused.
        PinnedDownload::allowAddress(QUrl(voiceUrl()));
    }
    QString voiceUrl() const { return backend->baseUrl() + "/voices/en_US-amy-low.onnx"; }
    static PiperTts& piper() { return ServiceRegistry::current().get<PiperTts>(); }
    static QString voicesDir() { return QDir(PiperTts::baseDir()).filePath("voices"); }

    QByteArray release;
    QByteArray voice;
};

TEST_F(PiperTtsTest, AFirstInstallFetchesTheProgramThenTheVoiceWithPhasedProgress)
{
    QList<int> progress;
    EXPECT_TRUE(runSync(piper().installVoice(voiceUrl(), [&](int p) { progress << p; })));
    ASSERT_FALSE(progress.isEmpty());
    // Values up to 60 belong to the program and those from 70 to the voice, so the first 70 splits
    // the list. It must not be at index 0, or the look at the element before it would be out of
    // range.
    const qsizetype seventy = progress.indexOf(70);
    ASSERT_GE(seventy, 1);
    for (qsizetype i = 0; i < seventy; ++i)
        EXPECT_TRUE(progress[i] >= 0 && progress[i] <= 60) << progress[i];
    EXPECT_EQ(progress[seventy - 1], 60);
    // Stops one short of the end, because the last value is 100 and lies outside the 70 to 98
    // range of the voice's phases.
    for (qsizetype i = seventy; i + 1 < progress.size(); ++i)
        EXPECT_TRUE(progress[i] >= 70 && progress[i] <= 98) << progress[i];
    EXPECT_EQ(progress.last(), 100);
    EXPECT_TRUE(progress.contains(98));
    EXPECT_TRUE(QFileInfo(PiperTts::executablePath()).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(QDir(PiperTts::baseDir()).filePath("bin/piper.zip")));
    // Seen from bin, the entry "../outside" would land here, directly in the base directory; it
    // must not have been written.
    EXPECT_FALSE(QFileInfo::exists(QDir(PiperTts::baseDir()).filePath("outside")));
    EXPECT_TRUE(QFileInfo::exists(QDir(voicesDir()).filePath("en_US-amy-low.onnx.json")));
    EXPECT_TRUE(runSync(piper().isVoiceInstalled(voiceUrl())));

    // With the program in place only the voice's phases remain.
    QList<int> again;
    EXPECT_TRUE(runSync(piper().installVoice(voiceUrl(), [&](int p) { again << p; })));
    ASSERT_FALSE(again.isEmpty());
    EXPECT_GE(again.first(), 70);
    EXPECT_EQ(again.last(), 100);
    // The count covers both installs, so the second one fetched no archive.
    EXPECT_EQ(backend->requestsTo("GET", "/piper/piper.zip").size(), 1);

    // Deleting removes the model together with its configuration, which leaves the directory
    // empty, but the shared program stays ready for other voices.
    runSync(piper().deleteVoice(voiceUrl()));
    EXPECT_TRUE(QDir(voicesDir()).isEmpty());
    EXPECT_FALSE(runSync(piper().isVoiceInstalled(voiceUrl())));
    EXPECT_TRUE(runSync(piper().isBinaryReady()));
}

TEST_F(PiperTtsTest, WhatCannotBeTrustedInstallsNothing)
{
    // A release of the wrong digest: no program, no voice request.
    PiperSettings::install({backend->baseUrl() + "/piper/piper.zip", piperHex("other")});
    // An empty progress callback is accepted.
    EXPECT_FALSE(runSync(piper().installVoice(voiceUrl(), {})));
    EXPECT_FALSE(runSync(piper().isBinaryReady()));
    EXPECT_TRUE(backend->requestsTo("GET", "/voices/en_US-amy-low.onnx").isEmpty());

    // With the right digest back in place, the failures that follow come from the voice and not
    // from the program.
    PiperSettings::install({backend->baseUrl() + "/piper/piper.zip", piperHex(release)});
    // The last part of this address is "..", which as a file name would point at the parent
    // directory, so it is refused as a voice.
    EXPECT_FALSE(runSync(piper().installVoice(backend->baseUrl() + "/voices/..", {})));
    // A voice cut short leaves no model behind.
    FakeResponse cut = FakeResponse::text(200, voice, "application/octet-stream");
    // The answer breaks off after 786,432 of 1,572,864 bytes, so a status of 200 alone does not
    // make the download complete.
    cut.stallAfterBytes = voice.size() / 2;
    cut.cutShort = true;
    backend->route("GET", "/voices/en_US-amy-low.onnx", cut);
    EXPECT_FALSE(runSync(piper().installVoice(voiceUrl(), {})));
    EXPECT_TRUE(QDir(voicesDir()).isEmpty());
    // An address the user never allowed is not asked for.
    backend->clearRequests();
    // The request log was cleared just before, so an empty log shows that the refusal happened
    // before anything went out.
    EXPECT_FALSE(runSync(piper().installVoice(backend->baseUrl() + "/voices/other.onnx", {})));
    EXPECT_TRUE(backend->requests().isEmpty());
}

}  // namespace
