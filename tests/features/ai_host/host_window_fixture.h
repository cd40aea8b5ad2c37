#pragma once
// Ground for the AI host's tests in the real root window: the window test
// (fake backend, signed in), two loopback engines as this computer's Ollama
// and LM Studio, a temporary home whose bin folder is the whole PATH, and
// discovery kept to what the test sets up.

#include <QTemporaryDir>

#include "app/core/service_registry.h"
#include "app/features/ai_host/data/ai_host_service.h"
#include "app/features/ai_host/data/executable_finder.h"
#include "app/features/ai_host/data/host_discovery.h"
#include "app/platform/local_engine_bases.h"
#include "tests/support/fake_engine_server.h"
#include "tests/support/window_test.h"

namespace casoru::testing {

class HostWindowFixture : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ServiceRegistry::current().reset<ExecutableFinder>();
        ASSERT_TRUE(home_.isValid());
        savedHome_ = qgetenv("HOME");
        savedPath_ = qgetenv("PATH");
        qputenv("HOME", home_.path().toUtf8());
        qputenv("PATH", home_.filePath(QStringLiteral("bin")).toUtf8());
        setLocalEngineBases({ollama_.baseUrl(), lmstudio_.baseUrl()});
        AiHostService::instance().discovery().setPocketsphinxModelDir(home_.filePath(QStringLiteral("none")));
        AiHostService::instance().discovery().setCatalogLoader(
            []() -> QCoro::Task<QList<ModelEntry>> { co_return QList<ModelEntry>(); });
    }
    void TearDown() override
    {
        closeWindow();
        qputenv("HOME", savedHome_);
        qputenv("PATH", savedPath_);
        setLocalEngineBases({});
        ServiceRegistry::current().reset<ExecutableFinder>();
        WindowTest::TearDown();
    }

    QTemporaryDir home_;
    QByteArray savedHome_, savedPath_;
    FakeEngineServer ollama_, lmstudio_;
};

}  // namespace casoru::testing
