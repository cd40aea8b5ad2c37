#include "tests/support/core_fixture.h"

#include "app/platform/app_paths.h"
#include "app/platform/preferences_store.h"
#include "app/platform/secure_store.h"
#include "app/shared/services/app_data_cache.h"

namespace casoru::testing {

// The test's own composition root starts with nothing made; the folders and
// the secure store are set before anything uses them, and go with the root.
void CoreFixture::SetUp()
{
    AppPaths::setTestRoot(root_.path());
    auto store = std::make_unique<MemorySecureStore>();
    secure_ = store.get();
    SecureStore::setInstance(std::move(store));
}

// The files close before their temporary folder goes; whatever still runs
// after the test finds the program's folders, not a deleted one.
void CoreFixture::TearDown()
{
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

}  // namespace casoru::testing
