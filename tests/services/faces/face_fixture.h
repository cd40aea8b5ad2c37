#pragma once
// Shared ground for the face tests: a temporary application root and home,
// the distribution's python3 as the interpreter, every kept answer of the
// face services forgotten before and after, and the debug lines captured.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/core/debug_print.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/services/faces/face_embedding_store.h"
#include "app/services/faces/face_model_settings.h"
#include "app/services/faces/face_recognition_service.h"
#include "app/services/faces/python_executor.h"
#include "tests/support/async_test.h"
#include "tests/support/test_paths.h"

namespace casoru::testing {

class FaceFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.isValid());
        AppPaths::setTestRoot(root_.filePath("app"));
        savedHome_ = qgetenv("HOME");
        qputenv("HOME", root_.filePath("home").toUtf8());
        PythonExecutor::setSearchPlacesForTests(root_.filePath("no-install"), {});
        FaceRecognitionService::resetForTests();
        FaceEmbeddingStore::instance().reset();
        // The defaults, whatever this machine's configuration file says.
        FaceModelSettings::install(FaceModelSettings());
    }
    void TearDown() override
    {
        FaceRecognitionService::resetForTests();
        // The ended child is deleted at the next reset.
        FaceRecognitionService::resetForTests();
        FaceEmbeddingStore::instance().reset();
        PythonExecutor::resetForTests();
        qputenv("HOME", savedHome_);
        AppPaths::setTestRoot({});
        FaceModelSettings::reset();
    }

    static bool havePython() { return QFileInfo(QStringLiteral("/usr/bin/python3")).isExecutable(); }

    // The scripted stand-in recogniser, copied into its own folder (it keeps
    // what it receives beside itself).
    QString useFakeRecognizer()
    {
        const QString folder = root_.filePath("fake");
        QDir().mkpath(folder);
        const QString target = QDir(folder).filePath("fake_recognizer.py");
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(casoru::testing::sourcePath("/tests/services/faces/fake_recognizer.py"), target));
        FaceRecognitionService::setScriptForTests(target);
        return folder;
    }

    QString rootPath(const QString& relative) const { return root_.filePath(relative); }

    // Debug lines holding part, in order.
    QStringList logged(const QString& part) const { return capture.matching(part); }

    ScopedDebugCapture capture;

private:
    QTemporaryDir root_;
    QByteArray savedHome_;
};

}  // namespace casoru::testing
