// What `./scripts/run` does, end to end: the devserver child writes the
// application's configuration, casoru starts against it on a private X
// server, and the demo account signs in through the real window. Also what
// the user keeps when a settings or secrets file of the profile is damaged
// between two runs.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <nlohmann/json.hpp>

#include <algorithm>

#include "tests/support/test_paths.h"
#include "tests/support/x11_test_client.h"
#include "tests/support/xvfb_server.h"

using casoru::testing::TopLevelWindow;
using casoru::testing::X11TestClient;

namespace {

const QString kBinDir = casoru::testing::binPath();

class RunEndToEnd : public casoru::testing::XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir_.isValid());
        client_ = std::make_unique<X11TestClient>(xvfb_.display());
        ASSERT_TRUE(client_->ok()) << client_->error().toStdString();
    }
    void TearDown() override
    {
        for (QProcess* p : {&app_, &devserver_}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(3000)) {
                    p->kill();
                    p->waitForFinished(2000);
                }
            }
        }
        client_.reset();
        XvfbTest::TearDown();
    }

    // Every wait is for an event, so a generous limit costs nothing: the
    // programs started here are sanitized and may share two cores with a suite.
    template <typename F>
    bool waitFor(F done, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired())
                return done();
            // No event loop runs here: read the child's output by hand.
            if (devserver_.state() == QProcess::Running)
                devserver_.waitForReadyRead(25);
            else
                QThread::msleep(25);
            devserverOutput_ += devserver_.readAllStandardOutput();
        }
        return true;
    }

    QString devserverLog()
    {
        if (devserver_.state() == QProcess::Running)
            devserver_.waitForReadyRead(0);
        devserverOutput_ += devserver_.readAllStandardOutput();
        return QString::fromUtf8(devserverOutput_);
    }

    std::optional<TopLevelWindow> appWindow() const
    {
        for (const auto& w : client_->topLevelWindows())
            if (w.viewable && w.title == QLatin1String("casoru"))
                return w;
        return std::nullopt;
    }

    // How many pixels of a part of the window differ from its most common colour.
    int markedPixels(unsigned long window, const QRect& rect) const
    {
        const QImage image = client_->grab(window, rect);
        if (image.isNull())
            return -1;
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        QRgb background = 0;
        int most = -1;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most) {
                most = it.value();
                background = it.key();
            }
        int marked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                marked += image.pixel(x, y) != background;
        return marked;
    }

    void clickAt(QPoint screen)
    {
        Display* d = client_->display();
        XTestFakeMotionEvent(d, -1, screen.x(), screen.y(), 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
        QThread::msleep(150);
    }

    void typeText(const QString& text)
    {
        Display* d = client_->display();
        const unsigned shift = XKeysymToKeycode(d, XK_Shift_L);
        for (const QChar c : text) {
            const KeySym sym = c.unicode();  // printable ASCII keysyms are the characters
            const KeyCode code = XKeysymToKeycode(d, sym);
            ASSERT_NE(code, 0) << "no key for " << c.toLatin1();
            const bool shifted = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
            if (shifted)
                XTestFakeKeyEvent(d, shift, True, 0);
            XTestFakeKeyEvent(d, code, True, 0);
            XTestFakeKeyEvent(d, code, False, 0);
            if (shifted)
                XTestFakeKeyEvent(d, shift, False, 0);
            XFlush(d);
            QThread::msleep(15);
        }
        QThread::msleep(100);
    }

    // Starts the devserver (keeping its data in dataFile when given) and
    // answers the demo account's e-mail and password.
    std::pair<QString, QString> startDevserver(const QString& dataFile = {}, const QStringList& extra = {})
    {
        const QString state = dir_.filePath(QStringLiteral("state.json"));
        QFile::remove(state);
        devserverOutput_.clear();
        QStringList args{QStringLiteral("--state-file"), state, QStringLiteral("--app-config"), config(),
                         QStringLiteral("--log-requests")};
        if (!dataFile.isEmpty())
            args << QStringLiteral("--data-file") << dataFile;
        args << extra;
        devserver_.start(kBinDir + QStringLiteral("/devserver"), args);
        EXPECT_TRUE(devserver_.waitForStarted(3000));
        EXPECT_TRUE(waitFor([&] { return QFile(state).size() > 0; }, 60000)) << devserverLog().toStdString();
        QFile stateFile(state);
        if (!stateFile.open(QIODevice::ReadOnly))
            return {};
        const auto demo = nlohmann::ordered_json::parse(stateFile.readAll().toStdString());
        return {QString::fromStdString(demo["demoEmail"].get<std::string>()),
                QString::fromStdString(demo["demoPassword"].get<std::string>())};
    }

    // What the devserver logged after `mark` (a size of its log).
    QString logSince(qsizetype mark) { return devserverLog().mid(mark); }

    QString config() const { return dir_.filePath(QStringLiteral("config.json")); }
    QString supportFile(const QString& name) const { return dir_.filePath(QStringLiteral("support/") + name); }
    QStringList keptAside(const QString& name) const
    {
        return QDir(dir_.filePath(QStringLiteral("support")))
            .entryList({name + QStringLiteral(".damaged-*")}, QDir::Files);
    }
    static void overwrite(const QString& path, const QByteArray& content)
    {
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    // The stored session as after a night away: the access token's expiry,
    // as the application keeps it, lies in the past, so the next start must
    // renew the session with the backend before it opens signed in. Waiting
    // out a real lifetime instead cost every run its seconds, and a lifetime
    // short enough to wait out had renewals racing a loaded machine.
    void ageStoredSession()
    {
        QFile file(supportFile(QStringLiteral("secure_store.json")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
        QJsonObject store = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        ASSERT_TRUE(store.contains(QStringLiteral("auth_expire_date"))) << "no stored session";
        const QDateTime stored =
            QDateTime::fromString(store.value(QStringLiteral("auth_expire_date")).toString(), Qt::ISODateWithMs);
        ASSERT_TRUE(stored.isValid());
        ASSERT_GT(stored, QDateTime::currentDateTimeUtc()) << "the stored token had expired already";
        store.insert(QStringLiteral("auth_expire_date"),
                     QDateTime::currentDateTimeUtc().addSecs(-3600).toString(Qt::ISODateWithMs));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(store).toJson(QJsonDocument::Compact));
    }

    // Starts the application once more and expects it to open signed in:
    // the stored session, past its access token's expiry, is renewed with
    // the backend and nobody signs in again.
    void expectRestartSignedIn(const QImage& signInScreen)
    {
        ageStoredSession();
        if (HasFatalFailure())
            return;
        const qsizetype mark = devserverLog().size();
        const std::optional<TopLevelWindow> w = startApp();
        ASSERT_TRUE(w);
        EXPECT_TRUE(waitFor([&] { return logSince(mark).contains(QStringLiteral("POST /token/refresh")); }))
            << devserverLog().toStdString();
        EXPECT_TRUE(showsPastTheSignIn(*w, signInScreen)) << "the start shows the sign-in screen";
        EXPECT_FALSE(logSince(mark).contains(QStringLiteral("POST /token/create"))) << devserverLog().toStdString();
        EXPECT_EQ(app_.state(), QProcess::Running);
    }

    // Starts casoru on the private X server and answers its window.
    std::optional<TopLevelWindow> startApp()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), xvfb_.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        env.insert(QStringLiteral("CASORU_TEST_APP_ROOT"), dir_.path());
        env.insert(QStringLiteral("CASORU_CONFIG_FILE"), config());
        app_.setProcessEnvironment(env);
        app_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app_.start(kBinDir + QStringLiteral("/casoru"), {});
        EXPECT_TRUE(app_.waitForStarted(3000));
        // A sanitized start beside a loaded suite has taken over 10 s to map its window.
        EXPECT_TRUE(waitFor([&] { return appWindow().has_value(); }, 60000));
        return appWindow();
    }

    static void stop(QProcess& p)
    {
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(2000);
        }
    }

    // Each renewal (a start's, after an aged session) hands out a new refresh
    // token. Stopping the application while one is on its way would leave it
    // holding the token before, which the backend no longer knows; so it
    // stops once the refresh token it has stored is one the backend's data
    // file holds (the file is written right after each answer), and no
    // renewal has come in for half a second.
    void stopAppOnceRenewalsSettle(const QString& dataFile)
    {
        qsizetype renewals = -1;
        QElapsedTimer quiet;
        const bool settled = waitFor([&] {
            const qsizetype n = devserverLog().count(QStringLiteral("POST /token/refresh"));
            if (n != renewals) {
                renewals = n;
                quiet.restart();
            }
            return quiet.elapsed() >= 500 && backendKnows(storedRefreshToken(), dataFile);
        });
        EXPECT_TRUE(settled) << "the stored refresh token is not the backend's\n" << devserverLog().toStdString();
        stop(app_);
    }
    QString storedRefreshToken() const
    {
        QFile file(supportFile(QStringLiteral("secure_store.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("auth_refresh_token")).toString();
    }
    static bool backendKnows(const QString& refreshToken, const QString& dataFile)
    {
        QFile file(dataFile);
        if (refreshToken.isEmpty() || !file.open(QIODevice::ReadOnly))
            return false;
        const QJsonArray sessions =
            QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("sessions")).toArray();
        return std::any_of(sessions.begin(), sessions.end(), [&](const QJsonValue& session) {
            return session.toObject().value(QStringLiteral("refreshToken")).toString() == refreshToken;
        });
    }

    // Signs in through the sign-in screen and waits for the dashboard;
    // answers a picture of the sign-in screen.
    QImage signInThroughTheWindow(const TopLevelWindow& w, const QString& email, const QString& password)
    {
        // The sign-in screen: its field column is centred, 460 wide; the first
        // field sits under the title. Wait until the field's box is drawn.
        const QPoint origin = w.geometry.topLeft();
        const QRect fieldRow(640 - 200, 245, 400, 24);
        EXPECT_TRUE(waitFor([&] { return markedPixels(w.id, fieldRow) > 200; })) << "the sign-in form was not drawn";
        QThread::msleep(500);
        const QImage before = client_->grab(w.id, QRect(0, 0, 1280, 720));
        const qsizetype logMark = devserverLog().size();

        clickAt(origin + QPoint(640, 257));
        typeText(email);
        clickAt(origin + QPoint(600, 339));
        typeText(password);
        // Without a session bus there is no local authentication, so no
        // "Sign in faster" box: the button follows the password field.
        clickAt(origin + QPoint(640, 397));

        EXPECT_TRUE(waitFor([&] { return logSince(logMark).contains(QStringLiteral("signed in ") + email); }))
            << devserverLog().toStdString();
        // The session is saved as an account (its profile is fetched) and the
        // sign-in screen gives way to the dashboard.
        EXPECT_TRUE(waitFor([&] { return logSince(logMark).contains(QStringLiteral("GET /User/get")); }))
            << devserverLog().toStdString();
        EXPECT_TRUE(waitFor([&] { return differsFrom(w, before); })) << "the window still shows the sign-in screen";
        return before;
    }

    // After the session's renewal, the window paints a page other than the
    // sign-in screen and keeps it. On a loaded machine the restored page can
    // take seconds to paint, so this waits for it rather than for a set time.
    bool showsPastTheSignIn(const TopLevelWindow& w, const QImage& signInScreen)
    {
        QElapsedTimer held;
        return waitFor(
            [&] {
                if (!differsFrom(w, signInScreen)) {
                    held.invalidate();
                    return false;
                }
                if (!held.isValid())
                    held.start();
                return held.elapsed() >= 1500;
            },
            // A start beside a loaded suite (both tabs of the home built, the
            // session renewed first) can take far longer than alone.
            90000);
    }

    bool differsFrom(const TopLevelWindow& w, const QImage& before) const
    {
        const QImage now = client_->grab(w.id, QRect(0, 0, 1280, 720));
        int changed = 0;
        for (int y = 100; y < 500; y += 4)
            for (int x = 300; x < 980; x += 4)
                changed += now.pixel(x, y) != before.pixel(x, y);
        return changed > 2000;
    }

    void pressKey(unsigned long keysym)
    {
        Display* d = client_->display();
        const KeyCode code = XKeysymToKeycode(d, keysym);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
        XFlush(d);
        QThread::msleep(100);
    }

    // How many sampled pixels of a part of the window differ from `before`.
    int differing(const TopLevelWindow& w, const QImage& before, const QRect& rect) const
    {
        const QImage now = client_->grab(w.id, QRect(0, 0, 1280, 720));
        int changed = 0;
        for (int y = rect.top(); y < rect.bottom(); y += 4)
            for (int x = rect.left(); x < rect.right(); x += 4)
                changed += now.pixel(x, y) != before.pixel(x, y);
        return changed;
    }
    // Waits until the part of the window stops being what `before` showed there.
    bool changesFrom(const TopLevelWindow& w, const QImage& before, const QRect& rect, int minChanged = 2000)
    {
        return waitFor([&] { return differing(w, before, rect) > minChanged; });
    }

    QTemporaryDir dir_;
    QProcess devserver_;
    QProcess app_;
    QByteArray devserverOutput_;
    std::unique_ptr<X11TestClient> client_;
};

}  // namespace

TEST_F(RunEndToEnd, DemoAccountSignsInThroughTheWindowAndReachesTheDashboard)
{
    const auto [email, password] = startDevserver();
    const std::optional<TopLevelWindow> w = startApp();
    ASSERT_TRUE(w);
    signInThroughTheWindow(*w, email, password);
    EXPECT_EQ(app_.state(), QProcess::Running);
}

TEST_F(RunEndToEnd, SecondRunOpensSignedIn)
{
    // The first run's access token has expired by the second start, so it
    // must renew the session with the backend, as after a night away.
    const QString data = dir_.filePath(QStringLiteral("devserver-data.json"));
    const auto [email, password] = startDevserver(data);
    std::optional<TopLevelWindow> w = startApp();
    ASSERT_TRUE(w);
    const QImage signInScreen = signInThroughTheWindow(*w, email, password);
    ASSERT_FALSE(HasFailure());
    stopAppOnceRenewalsSettle(data);
    stop(devserver_);
    ageStoredSession();
    ASSERT_FALSE(HasFatalFailure());

    // Both start again, the backend on another port: it still knows the
    // session, and the application opens past the sign-in screen.
    const auto [sameEmail, samePassword] = startDevserver(data);
    EXPECT_EQ(samePassword, password);
    w = startApp();
    ASSERT_TRUE(w);
    EXPECT_TRUE(waitFor([&] { return devserverLog().contains(QStringLiteral("POST /token/refresh")); }))
        << devserverLog().toStdString();
    EXPECT_TRUE(showsPastTheSignIn(*w, signInScreen)) << "the second start shows the sign-in screen\n"
                                                      << devserverLog().toStdString();
    EXPECT_FALSE(devserverLog().contains(QStringLiteral("POST /token/create"))) << devserverLog().toStdString();
    EXPECT_EQ(app_.state(), QProcess::Running);
}

TEST_F(RunEndToEnd, TheKeyboardSignsInAndTheHomeMenuSignsOut)
{
    const auto [email, password] = startDevserver();
    const std::optional<TopLevelWindow> started = startApp();
    ASSERT_TRUE(started);
    const TopLevelWindow w = *started;
    const QPoint origin = w.geometry.topLeft();
    const QRect fieldRow(640 - 200, 245, 400, 24);
    ASSERT_TRUE(waitFor([&] { return markedPixels(w.id, fieldRow) > 200; })) << "the sign-in form was not drawn";
    QThread::msleep(500);
    const QImage signIn = client_->grab(w.id, QRect(0, 0, 1280, 720));

    // A click on the empty page gives the window the keyboard; the form's
    // first field already has it: the e-mail goes there, Tab moves on to
    // the password, and Enter signs in.
    clickAt(origin + QPoint(120, 600));
    typeText(email);
    pressKey(XK_Tab);
    typeText(password);
    pressKey(XK_Return);
    ASSERT_TRUE(waitFor([&] { return devserverLog().contains(QStringLiteral("signed in ") + email); }))
        << devserverLog().toStdString();

    // The home page, in the page frame: its menu button opens the drawer.
    ASSERT_TRUE(changesFrom(w, signIn, QRect(300, 100, 680, 400))) << "the window still shows the sign-in screen";
    QThread::msleep(800);
    const QImage home = client_->grab(w.id, QRect(0, 0, 1280, 720));
    clickAt(origin + QPoint(30, 29));
    ASSERT_TRUE(changesFrom(w, home, QRect(0, 60, 300, 600), 1000)) << "the drawer did not open";
    QThread::msleep(600);

    // Its Logout row signs out: the server hears it and the sign-in page comes back.
    clickAt(origin + QPoint(80, 720 - 58));
    EXPECT_TRUE(waitFor([&] { return devserverLog().contains(QStringLiteral("POST /token/logout")); }))
        << devserverLog().toStdString();
    EXPECT_TRUE(waitFor([&] { return differing(w, signIn, QRect(300, 100, 680, 400)) < 300; }))
        << "the sign-in page did not come back";
    EXPECT_EQ(app_.state(), QProcess::Running);
}

// A settings file overwritten between two runs: the next start keeps the
// file aside and the account signed in, and the start after it is ordinary.
TEST_F(RunEndToEnd, DamagedSettingsFileKeepsTheAccountSignedIn)
{
    const QString data = dir_.filePath(QStringLiteral("devserver-data.json"));
    const auto [email, password] = startDevserver(data);
    const std::optional<TopLevelWindow> w = startApp();
    ASSERT_TRUE(w);
    const QImage signInScreen = signInThroughTheWindow(*w, email, password);
    ASSERT_FALSE(HasFailure());
    stopAppOnceRenewalsSettle(data);
    overwrite(supportFile(QStringLiteral("preferences.db")), QByteArray(20000, '\xa5'));

    expectRestartSignedIn(signInScreen);
    ASSERT_EQ(keptAside(QStringLiteral("preferences.db")).size(), 1);
    EXPECT_EQ(QFileInfo(dir_.filePath(QStringLiteral("support/") + keptAside(QStringLiteral("preferences.db")).first()))
                  .size(),
              20000);
    stopAppOnceRenewalsSettle(data);

    expectRestartSignedIn(signInScreen);
    EXPECT_EQ(keptAside(QStringLiteral("preferences.db")).size(), 1);
}

// A secrets file (the store without a Secret Service) overwritten between two
// runs: the next start keeps it aside and asks to sign in; that sign-in is
// stored and lasts across the next restart.
TEST_F(RunEndToEnd, DamagedSecretsFileIsKeptAsideAndTheNextSignInLasts)
{
    const QString data = dir_.filePath(QStringLiteral("devserver-data.json"));
    const auto [email, password] = startDevserver(data);
    std::optional<TopLevelWindow> w = startApp();
    ASSERT_TRUE(w);
    signInThroughTheWindow(*w, email, password);
    ASSERT_FALSE(HasFailure());
    stopAppOnceRenewalsSettle(data);
    ASSERT_TRUE(QFile::exists(supportFile(QStringLiteral("secure_store.json"))));
    overwrite(supportFile(QStringLiteral("secure_store.json")), "{\"auth_token\": \"trunc");

    w = startApp();
    ASSERT_TRUE(w);
    const QImage signInScreen = signInThroughTheWindow(*w, email, password);
    ASSERT_FALSE(HasFailure());
    const QStringList kept = keptAside(QStringLiteral("secure_store.json"));
    ASSERT_EQ(kept.size(), 1);
    QFile old(dir_.filePath(QStringLiteral("support/") + kept.first()));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("{\"auth_token\": \"trunc"));
    stopAppOnceRenewalsSettle(data);

    expectRestartSignedIn(signInScreen);
    EXPECT_EQ(keptAside(QStringLiteral("secure_store.json")), kept);
}
