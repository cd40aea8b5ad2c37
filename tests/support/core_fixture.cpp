#include "tests/support/core_fixture.h"

#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"

namespace casoru::test {

void CoreFixture::SetUp()
{
    AppPaths::setTestRoot(root_.path());
    PreferencesStore::resetInstance();
    AppDataCache::resetInstance();
    auto store = std::make_unique<MemorySecureStore>();
    secure_ = store.get();
    SecureStore::setInstance(std::move(store));
    AuthStorage::resetForTests();
}

void CoreFixture::TearDown()
{
    AuthStorage::resetForTests();
    SecureStore::setInstance(nullptr);
    AppDataCache::resetInstance();
    PreferencesStore::resetInstance();
    AppPaths::setTestRoot({});
}

PreferencesStore& CoreFixture::prefs()
{
    return PreferencesStore::instance();
}

QString jwt(const nlohmann::ordered_json& payload)
{
    const QByteArray header = QByteArray(R"({"alg":"HS256","typ":"JWT"})")
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    const QByteArray body = QByteArray::fromStdString(payload.dump())
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QString::fromLatin1(header + '.' + body + ".c2lnbmF0dXJl");
}

}  // namespace casoru::test
