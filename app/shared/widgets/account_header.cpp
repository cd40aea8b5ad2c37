/*
 * Supplies an account header and its switcher sheet with data from the session, the saved
 * accounts, a cached dashboard record and, where details are lacking, the user's profile. The
 * entry points called by the interface start guarded coroutines, which update the shared fields
 * and then emit changed(); that signal also rebuilds the row model. This object may be destroyed
 * while a coroutine is suspended, so those that use it after an await hold a QPointer and test it
 * first. Closing or opening the sheet and drawer is only requested by signal.
 */
#include "app/shared/widgets/account_header.h"

#include <QPointer>
#include <QQmlEngine>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/platform/app_config.h"
#include "app/shared/services/app_data_cache.h"
#include "app/shared/services/auth_storage.h"
#include "app/shared/services/user_service.h"
#include "app/shared/utils/completion.h"
#include "app/shared/widgets/account_switch.h"

namespace casoru {

namespace {

// Applies to one profile lookup. openSwitcherAsync runs its lookups one after another, so the
// waits add up: three that do not answer take about 18 seconds before the sheet is requested.
constexpr qint64 kEnrichTimeoutMs = 6000;

// A missing key, a null and a map that is no object all give an empty text, which loadAsync takes
// as nothing cached. Other values that are not strings give their JSON text, so 17 becomes "17".
QString jsonText(const nlohmann::ordered_json& map, const char* key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// Trimming removes the blank left over when one of the two names is missing: no first name and
// "Lee" give "Lee". With both missing only the blank remains, so the user name is used.
QString profileName(const UserProfile& p)
{
    const QString name =
        (p.firstName.value_or(QString()) + QLatin1Char(' ') + p.lastName.value_or(QString())).trimmed();
    return name.isEmpty() ? p.userName.value_or(QString()) : name;
}

// The profile, or none when it fails or takes longer than timeoutMs.
QCoro::Task<std::optional<UserProfile>> profileWithin(QString userId, qint64 timeoutMs)
{
    struct Outcome {
        std::optional<UserProfile> profile;
    };
    // Held by shared pointers because a timeout does not stop the lookup: it may still store its
    // profile and finish after this coroutine has returned.
    auto outcome = std::make_shared<Outcome>();
    auto finished = std::make_shared<Completion>();
    spawnGuarded(
        [userId, outcome, finished]() -> QCoro::Task<> {
            try {
                outcome->profile = co_await UserService::getById(userId);
            } catch (...) {
            }
            // Reached after a failed lookup too, so the waiter is released with an empty profile
            // instead of running into the timeout.
            finished->finish();
        },
        QStringLiteral("accounts.header.profile"));
    const bool inTime = co_await waitFor(finished, timeoutMs);
    if (!inTime)
        co_return std::nullopt;
    std::optional<UserProfile> copy = outcome->profile;
    co_return copy;
}

}  // namespace

AccountHeaderState::AccountHeaderState(QObject* parent)
    : QObject(parent),
      model_(new RowListModel({QStringLiteral("userId"), QStringLiteral("label"), QStringLiteral("email"),
                               QStringLiteral("showEmail"), QStringLiteral("avatarUrl"), QStringLiteral("initial"),
                               QStringLiteral("active")},
                              QStringLiteral("userId"), this))
{
    // The rows are rebuilt in full from accounts_ and activeUserId_, so both must be up to date
    // before changed() is emitted. With model_ as the context object, the connection ends when the
    // model is destroyed.
    connect(this, &AccountHeaderState::changed, model_, [this] {
        QList<QVariantMap> rows;
        for (const QVariant& row : accountRows())
            rows.append(row.toMap());
        model_->setRows(std::move(rows));
    });
}

QString AccountHeaderState::shownName() const
{
    if (!name_.isEmpty())
        return name_;
    if (!email_.isEmpty())
        return email_;
    return QStringLiteral(" ");
}

bool AccountHeaderState::showEmail() const
{
    // When no name is known, shownName() is the email itself, and a second line would repeat it.
    return !email_.isEmpty() && email_ != shownName();
}

// The keys must match the names given to model_ in the constructor. Avatar addresses are
// normalized here at each rebuild, because accounts_ keeps them as saved, whereas avatarUrl_ is
// normalized when it is set.
QVariantList AccountHeaderState::accountRows() const
{
    QVariantList rows;
    for (const SavedAccount& a : accounts_) {
        const QString label = a.label();
        rows.append(QVariantMap{{QStringLiteral("userId"), a.userId},
                                {QStringLiteral("label"), label},
                                {QStringLiteral("email"), a.email},
                                {QStringLiteral("showEmail"), !a.email.isEmpty() && a.email != label},
                                {QStringLiteral("avatarUrl"), normalizeMediaUrl(a.avatarUrl)},
                                {QStringLiteral("initial"), avatarInitial(label)},
                                {QStringLiteral("active"), a.userId == activeUserId_}});
    }
    return rows;
}

// Returns a copy, which stays valid when a coroutine replaces accounts_. An unknown id gives an
// otherwise unfilled account carrying that id, so switching and removing still have an id to pass
// on.
SavedAccount AccountHeaderState::findAccount(const QString& userId) const
{
    for (const SavedAccount& a : accounts_) {
        if (a.userId == userId)
            return a;
    }
    SavedAccount none;
    none.userId = userId;
    return none;
}

// Points a picture address that names the local machine at the host of the API instead. Scheme,
// host and port come from the base, while path and query stay those of the picture: with a base on
// port 8443, localhost:5000 becomes the API host on 8443.
QString AccountHeaderState::normalizeMediaUrl(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url(trimmed, QUrl::StrictMode);
    // Relative or unparsable addresses are handed back trimmed but otherwise unchanged, as are
    // those of other hosts below.
    if (!url.isValid() || url.scheme().isEmpty())
        return trimmed;
    const QString host = url.host();
    if (host != QLatin1String("localhost") && host != QLatin1String("127.0.0.1"))
        return trimmed;
    const QUrl base(apiBaseUrl());
    if (!base.isValid() || base.host().isEmpty())
        return trimmed;
    url.setScheme(base.scheme());
    url.setHost(base.host());
    if (base.port() != -1) {
        url.setPort(base.port());
    } else {
        // The base names no port, so the picture's own port stays unless it is the default of the
        // new scheme: 443 is dropped under https, 5000 is kept.
        const int defaultPort = base.scheme() == QLatin1String("https") ? 443
            : base.scheme() == QLatin1String("http")                    ? 80
                                                                        : -1;
        if (url.port() == defaultPort)
            url.setPort(-1);
    }
    return url.toString();
}

// Takes the first ASCII letter or digit and skips everything before it, so "Łukasz" gives "U". A
// label without one gives an empty text.
QString AccountHeaderState::avatarInitial(const QString& label)
{
    for (const QChar c : label.trimmed()) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9'))
            return QString(c).toUpper();
    }
    return {};
}

// --- loading ------------------------------------------------------------------

void AccountHeaderState::load()
{
    spawnGuarded(loadAsync(), QStringLiteral("accounts.header.load"));
}

// Can update the header twice: first from the cache, then from the saved accounts, completed by
// the profile where needed. The second pass overwrites the first.
QCoro::Task<> AccountHeaderState::loadAsync()
{
    QPointer<AccountHeaderState> self(this);
    try {
        const SessionRecord session = co_await AuthStorage::read();
        const QString userId = session.userId.value_or(QString()).trimmed();
        // Without a user id in the session nothing is changed or signalled.
        if (userId.isEmpty())
            co_return;

        // Quick paint from what the dashboard cached for this user.
        try {
            const auto cached = co_await AppDataCache::instance().readJson(QStringLiteral("dashboard:") + userId);
            if (cached && self) {
                const QString cachedName = jsonText(*cached, "userName");
                const QString cachedPicture = jsonText(*cached, "pictureUrl");
                // A record with neither value is ignored. Otherwise the two are set independently,
                // so an absent one does not wipe what is shown; email_ and accounts_ wait for the
                // second pass.
                if (!cachedName.isEmpty() || !cachedPicture.isEmpty()) {
                    self->activeUserId_ = userId;
                    if (!cachedName.isEmpty())
                        self->name_ = cachedName;
                    if (!cachedPicture.isEmpty())
                        self->avatarUrl_ = normalizeMediaUrl(cachedPicture);
                    emit self->changed();
                }
            }
        } catch (...) {
        }

        const QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
        QString name, email, avatar;
        for (const SavedAccount& a : accounts) {
            if (a.userId == userId) {
                name = a.displayName;
                email = a.email;
                avatar = a.avatarUrl;
            }
        }
        // The profile is requested only when a saved detail is missing, and it fills just the
        // empty ones. If the request fails, the saved details are still shown.
        if (name.isEmpty() || email.isEmpty() || avatar.isEmpty()) {
            try {
                const UserProfile profile = co_await UserService::getById(userId);
                if (name.isEmpty())
                    name = profileName(profile);
                if (email.isEmpty())
                    email = profile.email.value_or(QString());
                if (avatar.isEmpty())
                    avatar = profile.pictureUrl.value_or(QString());
            } catch (...) {
            }
        }
        // The results are gathered in locals up to here, so one test after the last await covers
        // all the writes below.
        if (!self)
            co_return;
        self->activeUserId_ = userId;
        self->name_ = name;
        self->email_ = email;
        self->avatarUrl_ = normalizeMediaUrl(avatar);
        self->accounts_ = accounts;
        emit self->changed();
    } catch (...) {
        // The header keeps what it shows.
    }
}

// --- the sheet ----------------------------------------------------------------

void AccountHeaderState::openSwitcher()
{
    spawnGuarded(openSwitcherAsync(), QStringLiteral("accounts.header.open"));
}

QCoro::Task<> AccountHeaderState::openSwitcherAsync()
{
    QPointer<AccountHeaderState> self(this);
    try {
        QList<SavedAccount> accounts = co_await AccountStore::listAccounts();
        // The saved list is shown before the lookups, which may take several seconds. They go on
        // even if the header is gone, since the loop works on the local list and the store.
        if (self) {
            self->accounts_ = accounts;
            emit self->changed();
        }
        bool wroteBack = false;
        for (const SavedAccount& a : accounts) {
            // Either a name or an email is enough to tell an account apart, so only entries
            // lacking both are looked up.
            if (!a.displayName.isEmpty() || !a.email.isEmpty())
                continue;
            const std::optional<UserProfile> profile = co_await profileWithin(a.userId, kEnrichTimeoutMs);
            if (!profile)
                continue;
            SavedAccount update;
            update.userId = a.userId;
            update.email = profile->email.value_or(QString());
            update.displayName = profileName(*profile);
            update.avatarUrl = profile->pictureUrl.value_or(QString());
            // The profile supplies only email, name and picture; tokens, role and expiry dates are
            // carried over from the saved entry so that the update holds them as well.
            update.token = a.token;
            update.refreshToken = a.refreshToken;
            update.role = a.role;
            update.expireDate = a.expireDate;
            update.refreshTokenExpireDate = a.refreshTokenExpireDate;
            co_await AccountStore::addOrUpdateAccount(update);
            wroteBack = true;
        }
        if (wroteBack) {
            // Read again so that the rows show what the store now holds.
            accounts = co_await AccountStore::listAccounts();
            if (self) {
                self->accounts_ = accounts;
                emit self->changed();
            }
        }
    } catch (...) {
    }
    // Stands outside the try block, so the sheet is requested even when reading the accounts or
    // completing them failed.
    if (self)
        emit self->sheetRequested();
}

// --- switching ----------------------------------------------------------------

void AccountHeaderState::switchTo(const QString& userId)
{
    const SavedAccount account = findAccount(userId);
    // Choosing the active account closes only the drawer, and switchToAsync then returns without
    // doing anything.
    if (account.userId != activeUserId_)
        emit closeSheetRequested();
    emit closeDrawerRequested();
    spawnGuarded(switchToAsync(account), QStringLiteral("accounts.header.switch"));
}

// The account is taken by value, so the coroutine owns it for as long as it is suspended.
QCoro::Task<> AccountHeaderState::switchToAsync(SavedAccount account)
{
    if (switching_ || account.userId == activeUserId_)
        co_return;
    QPointer<AccountHeaderState> self(this);
    // Set before the await, so a second choice made during the switch ends at the test above.
    switching_ = true;
    emit changed();
    const std::optional<QList<SavedAccount>> kept = co_await AccountSwitchService::switchTo(account.userId);
    // Switched: the new account's dashboard has replaced this header.
    if (!kept || !self)
        co_return;
    // A returned list means that this header stays in use: it takes over the list and allows
    // switching again.
    self->accounts_ = *kept;
    self->switching_ = false;
    emit self->changed();
}

// --- adding -------------------------------------------------------------------

void AccountHeaderState::addAccount()
{
    spawnGuarded(addAccountAsync(), QStringLiteral("accounts.header.add"));
}

QCoro::Task<> AccountHeaderState::addAccountAsync()
{
    // Both signals go out before the await and nothing of this object is used after it, so no
    // QPointer is needed.
    emit closeSheetRequested();
    emit closeDrawerRequested();
    co_await AccountSwitchService::addAccount();
}

// --- removing -----------------------------------------------------------------

void AccountHeaderState::removeAccount(const QString& userId)
{
    spawnGuarded(removeAccountAsync(findAccount(userId)), QStringLiteral("accounts.header.remove"));
}

QCoro::Task<> AccountHeaderState::removeAccountAsync(SavedAccount account)
{
    QPointer<AccountHeaderState> self(this);
    // Read before the account is moved from, because the message at the end still needs it.
    const QString label = account.label();
    const QList<SavedAccount> accounts = co_await AccountSwitchService::removeAccount(std::move(account));
    if (!self)
        co_return;
    // With no account left, the sheet is asked to close; accounts_ stays as it was and no message
    // is shown.
    if (accounts.isEmpty()) {
        emit self->closeSheetRequested();
        co_return;
    }
    self->accounts_ = accounts;
    emit self->changed();
    MessageService::show(QStringLiteral("Removed ") + label + QStringLiteral("."));
}

}  // namespace casoru
