/*
 * Swaps the process-wide services that links and sign-in use for test ones in start(), and puts
 * them back to empty or default instances in stop(). The singletons are shared by the whole
 * process, so two of these must not be started at the same time. clock() and secrets() are for use
 * between the two calls.
 */
#include "tests/support/link_test_env.h"

#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/platform/url_opener.h"
#include "app/services/call_push_bridge.h"
#include "app/shared/services/api_client.h"
#include "app/shared/services/app_link_service.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/oauth_pkce.h"
#include "app/shared/widgets/link_confirm_prompt.h"

namespace casoru::testing {

LinkTestEnv::LinkTestEnv() = default;

LinkTestEnv::~LinkTestEnv()
{
    stop();
}

void LinkTestEnv::start(const QString& apiBase)
{
    clock_ = std::make_unique<VirtualClock>();
    AppPaths::setTestRoot(dir_.path());
    PreferencesStore::resetInstance();
    auto store = std::make_unique<MemorySecureStore>();
    // Taken before the move, which leaves store null; the pointer is borrowed, as SecureStore owns
    // the object from here on.
    secrets_ = store.get();
    SecureStore::setInstance(std::move(store));

    AppConfig config = AppConfig::builtInDefaults();
    config.cloudProjectId.clear();
    config.production.apiBaseUrl = apiBase.isEmpty() ? QStringLiteral("https://api.casoru.test") : apiBase;
    config.production.webBaseUrl = QStringLiteral("https://") + webHost();
    config.staging.apiBaseUrl = config.production.apiBaseUrl;
    config.staging.webBaseUrl = QStringLiteral("https://") + stagingWebHost();
    installAppConfig(config);

    OAuthPkce::forgetInMemory();
    AuthStorage::resetForTest();
    AppLinkService::instance().reset();
    MessageService::instance()->attachHost(&noticeHost_);
    MessageService::instance()->dismiss();
    started_ = true;
}

void LinkTestEnv::stop()
{
    // Lets the destructor follow an explicit stop(), or a start() that was never called, without
    // resetting anything.
    if (!started_)
        return;
    started_ = false;
    AppLinkService::instance().reset();
    OAuthPkce::forgetInMemory();
    AuthStorage::resetForTest();
    CallPushBridge::resetForTest();
    ApiClient::resetState();
    LinkConfirmPrompt::instance()->attachHost(nullptr);
    // noticeHost_ is a member of this object, so the service must let go of it before it is
    // destroyed.
    MessageService::instance()->attachHost(nullptr);
    UrlOpener::setInstance(nullptr);
    SecureStore::setInstance(nullptr);
    PreferencesStore::resetInstance();
    AppPaths::setTestRoot(QString());
    // Goes last, so the resets above still run under the virtual clock.
    clock_.reset();
}

}  // namespace casoru::testing
