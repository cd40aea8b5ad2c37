// Downloads of files the application installs, against the fake backend over
// TLS on loopback: what arrives whole and matches its pin is renamed into
// place; everything else leaves no file, and what may not be fetched is not
// even asked for.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <map>

#include "app/platform/pinned_download.h"
#include "tests/support/api_fixture.h"
#include "tests/support/virtual_clock.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// Lower-case SHA-256 hex, computed here apart from the downloader, so that the tests compare
// against a value of their own.
QString pinnedHex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// Starts a task and returns at once, where runSync would wait for its end. The test and the
// running task share the state, so done and error can be polled while the transfer is still open.
template <typename T>
std::shared_ptr<casoru::testing::detail::RunState<T>> startTask(QCoro::Task<T> task)
{
    auto state = std::make_shared<casoru::testing::detail::RunState<T>>();
    casoru::testing::detail::driveShared(std::move(task), state);
    return state;
}

// Gives each test an empty folder, a body of known bytes and a route that serves it whole. Tests
// that need another answer route the same path again.
class PinnedDownloadTest : public ApiFixture {
protected:
    void SetUp() override
    {
        ApiFixture::SetUp();
        ASSERT_TRUE(folder.isValid());
        // 300 KiB, 307200 bytes, with every 97th byte changed: byte 97 becomes 97, byte 291
        // becomes 291 % 251 = 40. A body of one repeated byte would have the same digest even with
        // its chunks out of order.
        body = QByteArray(300 * 1024, 'w');
        for (int i = 0; i < body.size(); i += 97)
            body[i] = char(i % 251);
        backend->route("GET", "/files/model.bin", FakeResponse::text(200, body, "application/octet-stream"));
    }
    PinnedDownloadRequest request(const QString& path, PinnedDownloadKind kind, const QString& pin) const
    {
        PinnedDownloadRequest r;
        r.url = QUrl(backend->baseUrl() + path);
        r.target = target();
        r.kind = kind;
        r.sha256 = pin;
        return r;
    }
    QString target() const { return QDir(folder.path()).filePath(QStringLiteral("model.bin")); }
    // Hidden files are listed too, so a partial file with a leading dot would also be noticed.
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }
    int requestsFor(const QString& path) const { return int(backend->requestsTo("GET", path).size()); }

    QTemporaryDir folder;
    QByteArray body;
};

TEST_F(PinnedDownloadTest, APinnedFileArrivesWholeWithProgressAndNoPartialLeft)
{
    // The pin is given in upper case while the digest comes back in lower case, so the comparison
    // with the pin must not depend on case.
    PinnedDownloadRequest r = request("/files/model.bin", PinnedDownloadKind::data, pinnedHex(body).toUpper());
    QList<QPair<qint64, qint64>> progress;
    r.onProgress = [&](qint64 done, qint64 total) { progress.append({done, total}); };
    const QString digest = runSync(PinnedDownload::fetch(r));

    EXPECT_EQ(digest, pinnedHex(body));
    EXPECT_EQ(files(), QStringList{"model.bin"});
    QFile file(target());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    ASSERT_FALSE(progress.isEmpty());
    // The last report must be (307200, 307200). The loop then asks for strict growth, so a report
    // that repeats the same count fails, even at the end.
    EXPECT_EQ(progress.last(), (QPair<qint64, qint64>{body.size(), body.size()}));
    for (int i = 1; i < progress.size(); ++i)
        EXPECT_GT(progress[i].first, progress[i - 1].first);
}

TEST_F(PinnedDownloadTest, WhatMayNotBeFetchedIsRefusedBeforeAnyRequest)
{
    struct Case {
        const char* name;
        QString url;
        PinnedDownloadKind kind;
        QString pin;
        PinnedDownloadError::Kind expected;
    };
    const QString base = backend->baseUrl();
    // Only the scheme changes; host, port and path stay those of the working address, so the
    // refusal can only come from the missing TLS.
    QString plain = base;
    plain.replace(QStringLiteral("https://"), QStringLiteral("http://"));
    // Without a usable pin the kind decides the error: a program is unpinned, a data file is
    // notAllowed, because an address can be allowed for data. "abc" is no SHA-256 in hex, which
    // has 64 digits, and counts as no pin at all.
    const std::vector<Case> cases{
        {"plain http", plain + "/files/model.bin", PinnedDownloadKind::data, pinnedHex(body),
         PinnedDownloadError::Kind::notHttps},
        {"program without a pin",
         base + "/files/model.bin",
         PinnedDownloadKind::program,
         {},
         PinnedDownloadError::Kind::unpinned},
        {"malformed pin", base + "/files/model.bin", PinnedDownloadKind::program, "abc",
         PinnedDownloadError::Kind::unpinned},
        {"data file never allowed",
         base + "/files/model.bin",
         PinnedDownloadKind::data,
         {},
         PinnedDownloadError::Kind::notAllowed},
    };
    for (const Case& c : cases) {
        PinnedDownloadRequest r;
        r.url = QUrl(c.url);
        r.target = target();
        r.kind = c.kind;
        r.sha256 = c.pin;
        try {
            runSync(PinnedDownload::fetch(r));
            ADD_FAILURE() << c.name << ": downloaded";
        } catch (const PinnedDownloadError& e) {
            EXPECT_EQ(e.kind(), c.expected) << c.name << ": " << e.what();
        }
    }
    // Checked after all four cases: a refusal that came only after asking the backend would show
    // up here.
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(PinnedDownloadTest, AFailedTransferLeavesNoFileAndKeepsTheOldTarget)
{
    struct Case {
        const char* name;
        FakeResponse response;
        QString pin;
        PinnedDownloadError::Kind expected;
        // Stays 0 for errors that are not an HTTP status, such as a wrong digest on a 200 answer.
        int status = 0;
    };
    FakeResponse cut = FakeResponse::text(200, body, "application/octet-stream");
    // The answer breaks off after 102400 of its 307200 bytes.
    cut.stallAfterBytes = body.size() / 3;
    cut.cutShort = true;
    const std::vector<Case> cases{
        {"not found", FakeResponse::json(404, Json{{"message", "gone"}}), pinnedHex(body),
         PinnedDownloadError::Kind::http, 404},
        {"wrong digest", FakeResponse::text(200, body, "application/octet-stream"), pinnedHex("other"),
         PinnedDownloadError::Kind::digest},
    };
    // An earlier copy stands at the target before any transfer. It survives only if the new bytes
    // go to another name and are renamed after the digest has matched.
    QFile old(target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old copy");
    old.close();
    for (const Case& c : cases) {
        backend->route("GET", "/files/model.bin", c.response);
        try {
            runSync(PinnedDownload::fetch(request("/files/model.bin", PinnedDownloadKind::data, c.pin)));
            ADD_FAILURE() << c.name << ": downloaded";
        } catch (const PinnedDownloadError& e) {
            EXPECT_EQ(e.kind(), c.expected) << c.name << ": " << e.what();
            EXPECT_EQ(e.status(), c.status) << c.name;
        }
        // One exact name checks two things: the old target is still there and no partial file lies
        // beside it.
        EXPECT_EQ(files(), QStringList{"model.bin"}) << c.name;
    }
    // Cut short: whichever the network layer notices first, it fails.
    backend->route("GET", "/files/model.bin", cut);
    EXPECT_THROW(runSync(PinnedDownload::fetch(request("/files/model.bin", PinnedDownloadKind::data, pinnedHex(body)))),
                 PinnedDownloadError);
    EXPECT_EQ(files(), QStringList{"model.bin"});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old copy");
}

TEST_F(PinnedDownloadTest, AStalledTransferIsGivenUpAtTheIdleLimit)
{
    // Stands before the fetch begins, so the idle limit is reached by advancing the clock and not
    // by waiting for it in real time.
    VirtualClock clock;
    FakeResponse stalled = FakeResponse::text(200, body, "application/octet-stream");
    // 307200 * 6 / 10 = 184320 bytes arrive, then nothing more.
    stalled.stallAfterBytes = body.size() * 6 / 10;
    backend->route("GET", "/files/model.bin", stalled);
    PinnedDownloadRequest r = request("/files/model.bin", PinnedDownloadKind::data, pinnedHex(body));
    qint64 received = 0;
    r.onProgress = [&](qint64 done, qint64) { received = done; };
    auto run = startTask(PinnedDownload::fetch(r));
    // The clock may move only after the last byte has come in. Advancing earlier would race with
    // data that starts the idle time anew.
    ASSERT_TRUE(waitUntil([&] { return received == stalled.stallAfterBytes; }));
    EXPECT_TRUE(files().contains("model.bin.part"));
    // Tests the limit to the millisecond: one short of it the transfer still runs, and the next
    // one ends it.
    clock.advance(r.idleTimeoutMs - 1);
    EXPECT_FALSE(run->done);
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return run->done; }));
    // Must stop the test when there is no error, since rethrowing a null exception pointer is
    // undefined.
    ASSERT_TRUE(run->error);
    try {
        std::rethrow_exception(run->error);
    } catch (const PinnedDownloadError& e) {
        EXPECT_EQ(e.kind(), PinnedDownloadError::Kind::stalled) << e.what();
    }
    // Giving up also removes the partial file that was seen above.
    EXPECT_TRUE(files().isEmpty());
}

TEST_F(PinnedDownloadTest, AnAllowedUnpinnedFileIsRecordedAndALaterChangeRefused)
{
    const QUrl url(backend->baseUrl() + "/files/model.bin");
    PinnedDownload::allowAddress(url);
    // Allowing an address records nothing by itself. The first complete download stores its
    // digest, and that digest then serves as the pin for later ones.
    EXPECT_EQ(PinnedDownload::recordedDigest(url), std::nullopt);
    runSync(PinnedDownload::fetch(request("/files/model.bin", PinnedDownloadKind::data, {})));
    EXPECT_EQ(PinnedDownload::recordedDigest(url), pinnedHex(body));

    // The same file again is fine; a different one is not.
    QFile::remove(target());
    runSync(PinnedDownload::fetch(request("/files/model.bin", PinnedDownloadKind::data, {})));
    EXPECT_TRUE(QFile::exists(target()));
    QFile::remove(target());
    // The answer is a complete 200 and the request carries no pin, so only the recorded digest can
    // refuse it.
    backend->route("GET", "/files/model.bin", FakeResponse::text(200, "swapped", "application/octet-stream"));
    try {
        runSync(PinnedDownload::fetch(request("/files/model.bin", PinnedDownloadKind::data, {})));
        ADD_FAILURE() << "a changed file was taken";
    } catch (const PinnedDownloadError& e) {
        EXPECT_EQ(e.kind(), PinnedDownloadError::Kind::digest);
    }
    EXPECT_TRUE(files().isEmpty());
    // Allowing again keeps the record.
    PinnedDownload::allowAddress(url);
    EXPECT_EQ(PinnedDownload::recordedDigest(url), pinnedHex(body));
    // The allowance is reached through static calls and not through the fixture, so it is taken
    // back here and does not reach into other tests.
    PinnedDownload::forgetAddress(url);
    EXPECT_FALSE(PinnedDownload::isAllowed(url));
}

}  // namespace
