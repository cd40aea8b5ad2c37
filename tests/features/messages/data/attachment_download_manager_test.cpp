// Received attachments fetched from the fake backend over TLS on loopback
// into the application's private media folder: shared transfers, file names, failures
// and cancels that leave no partial file, the allowed addresses, and the
// auto-download rules over a network monitor the test drives.
#include "app/features/messages/data/attachment_download_manager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/features/messages/data/chat_auto_download_settings.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_network_monitor.h"

using namespace casoru;
using namespace casoru::testing;

namespace {

// The lower-case hex digest of the text's UTF-8 bytes, worked out here apart from the manager so
// that the tests can predict the stored file names.
QString sha1(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Each test gets its own manager and so starts without any download state. The helpers only
// compute addresses and paths or list files; none of them creates the media folder.
class AttachmentDownloadTest : public ApiFixture {
protected:
    QString url(const QString& path) const { return backend->baseUrl() + path; }
    QString mediaDir() const { return QDir(AppPaths::supportDir()).filePath("chat_media"); }
    // A folder that does not exist lists as empty, so an empty answer means no stored file whether
    // or not the folder was ever made. Partial files are listed too, since their names only end in
    // .part.
    QStringList mediaFiles() const { return QDir(mediaDir()).entryList(QDir::Files); }

    AttachmentDownloadManager media;
};

TEST_F(AttachmentDownloadTest, TwoCallsShareOneTransferAndOnePath)
{
    const QByteArray photo(200 * 1024, 'p');
    backend->route("GET", "/media/photo.JPG", FakeResponse::text(200, photo, "image/jpeg"));
    const QString u = url("/media/photo.JPG");
    std::vector<double> seen;
    // The listener is attached before the first call, so the list holds the progress from the
    // first change on.
    QObject::connect(media.stateFor(u), &AttachmentDownloadEntry::changed,
                     [&] { seen.push_back(media.stateFor(u)->progress()); });

    std::optional<QString> first, second;
    bool firstDone = false, secondDone = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        first = co_await media.download(u);
        firstDone = true;
    });
    // This call is made before waitUntil runs the event loop, so the first transfer is still under
    // way and is joined. The joined transfer's name stands: the .png suggested here has no effect
    // on the path.
    spawnGuarded([&]() -> QCoro::Task<> {
        second = co_await media.download(u, QString("ignored.png"));
        secondDone = true;
    });
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));

    // The stem is the digest of the whole URL, and the extension comes from the URL's .JPG in
    // lower case.
    const QString expected = mediaDir() + "/" + sha1(u) + ".jpg";
    EXPECT_EQ(first, expected);
    EXPECT_EQ(second, expected);
    EXPECT_EQ(backend->requestsTo("GET", "/media/photo.JPG").size(), 1);
    QFile f(expected);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), photo);
    // What arrives is data from elsewhere, so the stored file must carry no execute bit for
    // anyone.
    EXPECT_FALSE(f.permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther));
    EXPECT_EQ(mediaFiles(), QStringList{sha1(u) + ".jpg"}) << "no .part file is left";
    EXPECT_EQ(media.stateFor(u)->state(),
              (AttachmentDownloadState{AttachmentDownloadPhase::done, 1, expected, std::nullopt}));
    // An empty list would count as sorted, so the check for at least one report has to come first.
    // Sorted then means that progress never went backwards.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    // Done is answered from the state, without a request, even when the
    // file went away meanwhile; deleting the copy starts afresh.
    QFile::remove(expected);
    EXPECT_EQ(runSync(media.download(u)), expected);
    EXPECT_EQ(backend->requestsTo("GET", "/media/photo.JPG").size(), 1);
    // Resetting the state works although the file is already gone, and it is the reset that makes
    // the next call fetch again: the request count goes from 1 to 2.
    media.deleteLocalCopy(u);
    EXPECT_EQ(media.stateFor(u)->phase(), AttachmentDownloadPhase::idle);
    EXPECT_EQ(runSync(media.download(u)), expected);
    EXPECT_EQ(backend->requestsTo("GET", "/media/photo.JPG").size(), 2);
    media.deleteLocalCopy(u);
    EXPECT_FALSE(QFileInfo::exists(expected));
}

TEST_F(AttachmentDownloadTest, AFailedStatusLeavesFailedAndNoPartFile)
{
    // The server's own message is not used: the error kept in the state is built from the status
    // code alone.
    backend->route("GET", "/media/gone.pdf", FakeResponse::json(404, Json{{"message", "nope"}}));
    const QString u = url("/media/gone.pdf");
    EXPECT_EQ(runSync(media.download(u)), std::nullopt);
    EXPECT_EQ(
        media.stateFor(u)->state(),
        (AttachmentDownloadState{AttachmentDownloadPhase::failed, 0, std::nullopt, QString("Download failed (404)")}));
    // The list covers .part names too, so nothing of the failed transfer stays behind.
    EXPECT_TRUE(mediaFiles().isEmpty());

    // A failed URL may be tried again.
    backend->route("GET", "/media/gone.pdf", FakeResponse::text(200, "%PDF", "application/pdf"));
    EXPECT_EQ(runSync(media.download(u)), mediaDir() + "/" + sha1(u) + ".pdf");

    // A blank URL answers nothing and makes no state change.
    EXPECT_EQ(runSync(media.download("  ")), std::nullopt);
}

TEST_F(AttachmentDownloadTest, CancelMidBodyGoesBackToIdleWithoutAPartFile)
{
    FakeResponse stuck = FakeResponse::text(200, QByteArray(100000, 'v'), "video/mp4");
    // The server announces 100000 bytes and stops after 1000, which holds the transfer open at
    // about 0.01 until the test cancels it.
    stuck.stallAfterBytes = 1000;
    backend->route("GET", "/media/clip.mp4", stuck);
    const QString u = url("/media/clip.mp4");
    std::optional<QString> answer = QString("unset");
    bool done = false;
    spawnGuarded([&]() -> QCoro::Task<> {
        answer = co_await media.download(u);
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return media.stateFor(u)->progress() > 0; }));
    EXPECT_EQ(media.stateFor(u)->phase(), AttachmentDownloadPhase::downloading);
    EXPECT_LE(media.stateFor(u)->progress(), 0.01) << "1000 of 100000 announced bytes came";
    // Bytes are collected under the final name plus .part, so a file with the final name is never
    // a half-received one in this flow.
    EXPECT_EQ(mediaFiles(), QStringList{sha1(u) + ".mp4.part"});

    media.cancel(u);
    // The state is back to its default as soon as cancel returns, before the event loop has run
    // and before the waiting call has ended.
    EXPECT_EQ(media.stateFor(u)->state(), AttachmentDownloadState{});
    // The cancelled call still finishes, with no path, so whoever awaits it is not left hanging.
    // The folder is checked only after that, when the partial file has been removed.
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(answer, std::nullopt);
    EXPECT_EQ(media.stateFor(u)->state(), AttachmentDownloadState{}) << "the aborted transfer leaves the state alone";
    EXPECT_TRUE(mediaFiles().isEmpty());

    // Cancelling a URL that is not downloading changes nothing, not even a failure.
    backend->route("GET", "/media/bad", FakeResponse::json(500, Json::object()));
    // The failure is set up here for its state only; the answer is not needed.
    runSync(media.download(url("/media/bad")));
    media.cancel(url("/media/bad"));
    EXPECT_EQ(media.stateFor(url("/media/bad"))->phase(), AttachmentDownloadPhase::failed);
}

TEST_F(AttachmentDownloadTest, ReceivedFilesAreTheUsersAloneAndGoAtSignOut)
{
    backend->route("GET", "/media/private.png", FakeResponse::text(200, "bytes", "image/png"));
    const std::optional<QString> path = runSync(media.download(url("/media/private.png")));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(AppPaths::supportDir()));
    EXPECT_TRUE(QFileInfo(*path).permissions() & QFile::ReadOwner);
    // Read and write for the group and for others must both be off, whatever the process's umask
    // would have given.
    EXPECT_FALSE(QFileInfo(*path).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    // Without the read and execute bits other accounts can neither list the folder nor enter it,
    // which also covers the file names.
    EXPECT_FALSE(QFileInfo(mediaDir()).permissions() &
                 (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
    // The removal is static and needs no manager instance. It takes the folder itself away and not
    // just the files in it.
    AttachmentDownloadManager::removeMediaFolder();
    EXPECT_FALSE(QFileInfo::exists(*path));
    EXPECT_FALSE(QFileInfo::exists(mediaDir()));
}

TEST_F(AttachmentDownloadTest, OnlyHttpsOnTheServicesHostsIsFetched)
{
    const QStringList refused = {
        "file:///etc/passwd",
        "qrc:/qml/Main.qml",
        "data:text/plain;base64,SGk=",
        "http://localhost:" + QString::number(backend->port()) + "/media/a.png",
        "https://127.0.0.1:" + QString::number(backend->port()) + "/media/a.png",
        "https://user@localhost:" + QString::number(backend->port()) + "/media/a.png",
        // The API's host on another port is another server.
        "https://localhost:" + QString::number(backend->port() + 1) + "/media/a.png",
    };
    // The wildcard would answer any of these paths with success, so a request that slipped through
    // would show up both as a recorded request and as a stored file.
    backend->route("GET", "/media/*", FakeResponse::text(200, "bytes"));
    for (const QString& u : refused) {
        EXPECT_EQ(runSync(media.download(u)), std::nullopt) << u.toStdString();
        // A refused address ends as failed, so the entry shows an error instead of staying idle.
        EXPECT_EQ(media.stateFor(u)->phase(), AttachmentDownloadPhase::failed) << u.toStdString();
    }
    EXPECT_TRUE(backend->requests().isEmpty());
    EXPECT_TRUE(mediaFiles().isEmpty());
    // The same path on the API's own scheme, host and port is allowed, which shows that the
    // refusals above come from the origin and not from the path.
    EXPECT_TRUE(AttachmentDownloadManager::isAllowedSource(url("/media/a.png")));
    EXPECT_FALSE(AttachmentDownloadManager::isAllowedSource(
        QUrl("https://localhost:" + QString::number(backend->port() + 1) + "/media/a.png")));

    // A media host named in the configuration is allowed; a redirect away
    // from the allowed hosts is not followed.
    AppConfig config = appConfig();
    // Only the host name is configured; https is still required, as the http form of the same host
    // shows below.
    config.mediaHosts = {"media.example.com"};
    installAppConfig(config);
    EXPECT_TRUE(AttachmentDownloadManager::isAllowedSource(QUrl("https://media.example.com/x.png")));
    EXPECT_FALSE(AttachmentDownloadManager::isAllowedSource(QUrl("http://media.example.com/x.png")));
    EXPECT_FALSE(AttachmentDownloadManager::isAllowedSource(QUrl("https://evil.example.com/x.png")));

    FakeResponse away = FakeResponse::text(302, "");
    // The target is the same fake server under its numeric address, where the wildcard route would
    // answer. A followed redirect would therefore be counted as a request to /media/a.png.
    away.headers.insert("Location", "https://127.0.0.1:" + QByteArray::number(backend->port()) + "/media/a.png");
    backend->route("GET", "/hop", away);
    EXPECT_EQ(runSync(media.download(url("/hop"))), std::nullopt);
    EXPECT_EQ(backend->requestsTo("GET", "/media/a.png").size(), 0);
    // A refusal has its own error text, distinct from the one that carries a status code.
    EXPECT_TRUE(media.stateFor(url("/hop"))->error().startsWith("Download refused"));
}

TEST_F(AttachmentDownloadTest, ABodyOverTheCapFails)
{
    AttachmentDownloadManager::Deps deps;
    // The body is 4096 bytes against a cap of 1024. The cap belongs to this manager alone, and so
    // does the state read below, which is separate from the fixture's manager.
    deps.maxBytes = 1024;
    AttachmentDownloadManager small(deps);
    backend->route("GET", "/media/big.bin", FakeResponse::text(200, QByteArray(4096, 'b')));
    EXPECT_EQ(runSync(small.download(url("/media/big.bin"))), std::nullopt);
    EXPECT_EQ(small.stateFor(url("/media/big.bin"))->phase(), AttachmentDownloadPhase::failed);
    EXPECT_TRUE(mediaFiles().isEmpty());
}

TEST_F(AttachmentDownloadTest, ExistingCopiesAndDeletingOnlyInsideTheMediaFolder)
{
    const QString u = url("/media/doc.txt");
    // Looking for a copy that is not there is no failure: it answers nothing and leaves the state
    // idle.
    EXPECT_EQ(media.existingLocalCopy(u, QString("doc.txt")), std::nullopt);
    EXPECT_EQ(media.stateFor(u)->phase(), AttachmentDownloadPhase::idle);
    // Nothing has been downloaded in this test, so the folder has to be made by hand before a file
    // can be placed in it.
    QDir().mkpath(mediaDir());
    const QString path = mediaDir() + "/" + sha1(u) + ".txt";
    QFile f(path);
    // An empty file is enough: the copy is found by its name, the URL's digest plus the extension
    // of the suggested file name.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(media.existingLocalCopy(u, QString("doc.txt")), path);
    // Finding the copy also records its path in the state, so later readers see it without another
    // search.
    EXPECT_EQ(media.stateFor(u)->localPath(), path);

    // A path from elsewhere (an attachment map may carry any) is not deleted.
    const QString outside = QDir(AppPaths::documentsDir()).filePath("mine.txt");
    QFile o(outside);
    ASSERT_TRUE(o.open(QIODevice::WriteOnly));
    o.close();
    // The state is reset even though the file is spared; only the removal depends on where the
    // path lies.
    media.deleteLocalCopy(u, outside);
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_EQ(media.stateFor(u)->phase(), AttachmentDownloadPhase::idle);
    // The state no longer holds a path after the reset, so the path handed over here is what names
    // the file, and inside the folder it is removed.
    media.deleteLocalCopy(u, path);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(AttachmentFileNames, ExtensionRules)
{
    struct Case {
        const char* url;
        std::optional<QString> fileName;
        const char* extension;  // after the SHA-1; empty: none
    };
    // A file name with a dot decides alone: x. gives no extension although the URL ends in .png,
    // while README has no dot and falls back to the URL. Up to eight letters pass, so ABCDEFGH
    // becomes .abcdefgh and nine letters give none; a space or a hyphen also gives none. In a URL
    // only the last path segment counts, so dir.d/file has no extension.
    const Case cases[] = {
        {"https://h/photo.JPG", std::nullopt, ".jpg"},  {"https://h/a.png", QString("my file.pd f"), ""},
        {"https://h/a.png", QString("README"), ".png"}, {"https://h/a.png", QString("x.abcdefghi"), ""},
        {"https://h/a.png", QString("x.tar-gz"), ""},   {"https://h/a.png", QString("x.ABCDEFGH"), ".abcdefgh"},
        {"https://h/a.png", QString("x."), ""},         {"https://h/dir.d/file", std::nullopt, ""},
        {"https://h/a.sh", std::nullopt, ".sh"},        {"not a url %%", std::nullopt, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AttachmentDownloadManager::fileNameForUrl(c.url, c.fileName), sha1(c.url) + c.extension) << c.url;
}

// The tests set the connection types by hand. The monitor is a fixture member, so it outlives the
// settings objects that the tests create on the stack with a pointer to it.
class AutoDownloadTest : public ApiFixture {
protected:
    FakeNetworkMonitor network;
};

TEST_F(AutoDownloadTest, DefaultsFollowTheNetwork)
{
    // load() is not called, so these are the built-in defaults.
    ChatAutoDownloadSettings rules(PreferencesStore::instance(), &network);
    EXPECT_EQ(rules.ruleFor(AutoDownloadMedia::photos), AutoDownloadRule::wifi);
    EXPECT_EQ(rules.ruleFor(AutoDownloadMedia::videos), AutoDownloadRule::never);
    EXPECT_EQ(rules.ruleFor(AutoDownloadMedia::files), AutoDownloadRule::never);

    struct Case {
        QList<NetworkType> types;
        bool image;
    };
    // Under the wifi rule Wi-Fi or Ethernet is enough, even next to a mobile link. A VPN alone
    // counts as good, but a VPN over mobile does not, since it would still use mobile data. No
    // types at all is treated like no connection.
    const Case cases[] = {
        {{NetworkType::Wifi}, true},    {{NetworkType::Ethernet}, true},
        {{NetworkType::Vpn}, true},     {{NetworkType::Mobile, NetworkType::Wifi}, true},
        {{NetworkType::Mobile}, false}, {{NetworkType::Mobile, NetworkType::Vpn}, false},
        {{NetworkType::None}, false},   {{}, false},
    };
    for (const Case& c : cases) {
        network.set(c.types);
        EXPECT_EQ(rules.shouldAutoDownload(ChatAttachmentKind::image), c.image);
        EXPECT_FALSE(rules.shouldAutoDownload(ChatAttachmentKind::video));
        EXPECT_FALSE(rules.shouldAutoDownload(ChatAttachmentKind::audio));
        EXPECT_FALSE(rules.shouldAutoDownload(ChatAttachmentKind::file));
    }
    // Without a monitor the network is unknown and the answer is no, even for photos, whose
    // default rule allows Wi-Fi.
    EXPECT_FALSE(
        ChatAutoDownloadSettings(PreferencesStore::instance(), nullptr).shouldAutoDownload(ChatAttachmentKind::image));
}

TEST_F(AutoDownloadTest, AlwaysFetchesOnMobileButNotWithoutAConnection)
{
    ChatAutoDownloadSettings rules(PreferencesStore::instance(), &network);
    rules.setRule(AutoDownloadMedia::photos, AutoDownloadRule::always);
    rules.setRule(AutoDownloadMedia::videos, AutoDownloadRule::always);
    network.set({NetworkType::Mobile});
    EXPECT_TRUE(rules.shouldAutoDownload(ChatAttachmentKind::image));
    EXPECT_TRUE(rules.shouldAutoDownload(ChatAttachmentKind::video));
    // The always rule lifts the condition on the kind of network, not the need for one.
    network.set({NetworkType::None});
    EXPECT_FALSE(rules.shouldAutoDownload(ChatAttachmentKind::image));
    EXPECT_FALSE(rules.shouldAutoDownload(ChatAttachmentKind::video));

    // setRule writes the rule to the store as text under a key for each media type; no separate
    // save is called.
    EXPECT_EQ(PreferencesStore::instance().getString("casoru:chatAutoDownload:videos:v1"), QString("always"));
    // The next run reads what was stored.
    ChatAutoDownloadSettings later(PreferencesStore::instance(), &network);
    later.load();
    EXPECT_EQ(later.ruleFor(AutoDownloadMedia::videos), AutoDownloadRule::always);
    // No rule for files was stored, so loading leaves its default in place.
    EXPECT_EQ(later.ruleFor(AutoDownloadMedia::files), AutoDownloadRule::never);
}

TEST_F(AutoDownloadTest, StoredTextsAreReadExactlyAndAFailureStopsTheReading)
{
    PreferencesStore& prefs = PreferencesStore::instance();
    prefs.setString(ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia::photos), "NEVER");
    // A number under a key that is read as text makes the reading fail, unlike the unknown text
    // above, which only leaves that rule at its default.
    prefs.setInt(ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia::videos), 3);
    prefs.setString(ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia::files), "always");
    ChatAutoDownloadSettings rules(prefs, &network);
    rules.load();
    // Loading counts as done even when it stopped early, so callers waiting on this flag are not
    // held up by a bad value.
    EXPECT_TRUE(rules.isLoaded());
    EXPECT_EQ(rules.ruleFor(AutoDownloadMedia::photos), AutoDownloadRule::wifi) << "letter case matters";
    EXPECT_EQ(rules.ruleFor(AutoDownloadMedia::videos), AutoDownloadRule::never);
    EXPECT_EQ(rules.ruleFor(AutoDownloadMedia::files), AutoDownloadRule::never) << "reading stopped at the bad value";

    // A rule set before loading is not overwritten by the stored one.
    ChatAutoDownloadSettings early(prefs, &network);
    early.setRule(AutoDownloadMedia::photos, AutoDownloadRule::never);
    prefs.setString(ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia::files), "always");
    early.load();
    EXPECT_EQ(early.ruleFor(AutoDownloadMedia::files), AutoDownloadRule::never);
    EXPECT_EQ(ChatAutoDownloadSettings::prefsKey(AutoDownloadMedia::files), "casoru:chatAutoDownload:files:v1");
}

}  // namespace
