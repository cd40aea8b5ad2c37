// The host program as users start it: a real child process on a private X
// server, looked at through a separate X connection.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "tests/support/test_paths.h"
#include "tests/support/timing_budget.h"
#include "tests/support/x11_test_client.h"
#include "tests/support/xvfb_server.h"

using casoru::testing::TopLevelWindow;
using casoru::testing::X11TestClient;

namespace {

const QString kBinDir = casoru::testing::binPath();

class CasoruProcess : public casoru::testing::XvfbTest {
protected:
    void SetUp() override
    {
        XvfbTest::SetUp();
        if (HasFatalFailure())
            return;
        client_ = std::make_unique<X11TestClient>(xvfb_.display());
        ASSERT_TRUE(client_->ok()) << client_->error().toStdString();
        ASSERT_TRUE(runtimeDir_.isValid());
    }
    void TearDown() override
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
        client_.reset();
        XvfbTest::TearDown();
    }

    void start(const QString& program)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), xvfb_.display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir_.path());
        // The application keeps its files and secrets away from the user's:
        // no session bus (so no keyring is started or asked to unlock) and
        // its folders under the test's own directory.
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        env.insert(QStringLiteral("CASORU_TEST_APP_ROOT"), runtimeDir_.path());
        process_.setProcessEnvironment(env);
        process_.start(program, {});
        ASSERT_TRUE(process_.waitForStarted(3000)) << process_.errorString().toStdString();
    }

    std::vector<TopLevelWindow> viewableTopLevels() const
    {
        std::vector<TopLevelWindow> out;
        for (const auto& w : client_->topLevelWindows())
            if (w.viewable)
                out.push_back(w);
        return out;
    }

    // Polls until `done` holds or the time is up; the child keeps running meanwhile.
    template <typename F>
    bool waitFor(F done, int timeoutMs = 8000)
    {
        QDeadlineTimer deadline(static_cast<qint64>(casoru::testing::budgetMs(timeoutMs)));
        while (!done()) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return done();
            QThread::msleep(20);
        }
        return true;
    }

    QTemporaryDir runtimeDir_;
    QProcess process_;
    std::unique_ptr<X11TestClient> client_;
};

bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
        std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

TEST_F(CasoruProcess, ShowsOneWindowWithTheSplashAndQuitsWhenItCloses)
{
    start(kBinDir + QStringLiteral("/casoru"));
    ASSERT_TRUE(waitFor([&] { return !viewableTopLevels().empty(); })) << process_.readAllStandardError().toStdString();
    const auto windows = viewableTopLevels();
    ASSERT_EQ(windows.size(), 1u);
    const TopLevelWindow& w = windows.front();
    EXPECT_EQ(w.title, QStringLiteral("casoru"));
    // No window manager runs, so the window sits where it asked to be.
    EXPECT_EQ(w.geometry, QRect(10, 10, 1280, 720));

    // The application draws its first page (the splash with its text): the
    // middle of the window is no longer one flat colour.
    const QRect middle(640 - 300, 360 - 100, 600, 200);
    int marked = 0;
    const bool drawn = waitFor([&] {
        const QImage image = client_->grab(w.id, middle);
        if (image.isNull())
            return false;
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
        marked = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                marked += !near(image.pixel(x, y), background, 40);
        return marked > 100;
    });
    EXPECT_TRUE(drawn) << "nothing was drawn in the middle of the window (" << marked << " marked pixels)";

    client_->requestClose(w.id);
    ASSERT_TRUE(process_.waitForFinished(static_cast<int>(casoru::testing::budgetMs(5000))));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0) << process_.readAllStandardError().toStdString();
}

TEST_F(CasoruProcess, TheWindowIsScaledByTheScreensDpi)
{
    struct Case {
        int dpi;
        QRect geometry;  // in device pixels
    };
    const Case cases[] = {{192, QRect(20, 20, 2560, 1440)}, {144, QRect(15, 15, 1920, 1080)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        client_->setResources(QByteArray("Xft.dpi:\t") + QByteArray::number(c.dpi) + "\n");
        start(kBinDir + QStringLiteral("/casoru"));
        ASSERT_TRUE(waitFor([&] { return !viewableTopLevels().empty(); }));
        const auto windows = viewableTopLevels();
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows.front().geometry, c.geometry);
        client_->requestClose(windows.front().id);
        ASSERT_TRUE(process_.waitForFinished(static_cast<int>(casoru::testing::budgetMs(5000))));
        EXPECT_EQ(process_.exitCode(), 0) << process_.readAllStandardError().toStdString();
    }
}

TEST_F(CasoruProcess, AMissingOrBrokenApplicationLibraryIsAClearErrorNotACrash)
{
    struct Case {
        const char* name;
        std::function<bool(const QDir&)> makeLibrary;  // puts (or not) a libapp.so into the folder
        const char* message;
    };
    const Case cases[] = {
        {"missing", [](const QDir&) { return true; }, "The application library was not found"},
        {"not a library",
         [](const QDir& dir) {
             QFile f(dir.filePath(QStringLiteral("libapp.so")));
             return f.open(QIODevice::WriteOnly) && f.write("this is no library\n") > 0;
         },
         "The application library could not be loaded"},
        {"no entry point",
         [](const QDir& dir) {
             return QFile::copy(kBinDir + QStringLiteral("/libengine.so"), dir.filePath(QStringLiteral("libapp.so")));
         },
         "The application library has no entry point"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QDir folder(dir.path());
        // The program and the glue it links against, as an install would have them.
        ASSERT_TRUE(QFile::copy(kBinDir + QStringLiteral("/casoru"), folder.filePath(QStringLiteral("casoru"))));
        ASSERT_TRUE(
            QFile::copy(kBinDir + QStringLiteral("/libengine.so"), folder.filePath(QStringLiteral("libengine.so"))));
        ASSERT_TRUE(c.makeLibrary(folder));

        start(folder.filePath(QStringLiteral("casoru")));
        ASSERT_TRUE(process_.waitForFinished(static_cast<int>(casoru::testing::budgetMs(5000))));
        const QString err = QString::fromUtf8(process_.readAllStandardError());
        EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_NE(process_.exitCode(), 0);
        EXPECT_TRUE(err.contains(QLatin1String(c.message))) << err.toStdString();
        EXPECT_TRUE(err.contains(folder.filePath(QStringLiteral("libapp.so")))) << err.toStdString();
        EXPECT_TRUE(viewableTopLevels().empty());
    }
}

}  // namespace
