/*
 * Backs a passkey list with three asynchronous actions: loading, enrolling and removing. Each goes
 * through startScreenAction with a coroutine that receives a QPointer to the screen and tests it
 * once the awaits are over, because the screen may be destroyed meanwhile. Results land in member
 * fields, and the single changed() signal announces them to the bound properties. A successful
 * enrolment and a finished removal, failed or not, call load() again, so the rows come from the
 * service rather than being patched locally.
 */
#include "app/features/auth/presentation/passkey_screen_state.h"

#include <QLocale>
#include <QPointer>
#include <QQmlEngine>

#include "app/core/screen_action.h"
#include "app/features/auth/data/passkey_service.h"
#include "app/observability/message_service.h"
#include "app/shared/services/passkey_platform.h"
#include "app/shared/utils/json_read.h"

namespace casoru {

namespace {

using Json = nlohmann::ordered_json;

// Gives nullopt when there is no text to read or it does not parse, so a caller can leave that
// part out. The conversion to local time comes before the date is taken: 23:30 UTC on 3 Feb 2025
// shows as "4 Feb 2025" on a computer at UTC+2.
std::optional<QString> dateText(const Json& item, const char* key)
{
    const auto raw = jsonread::str(item, {key});
    if (!raw)
        return std::nullopt;
    const std::optional<QDateTime> t = parseIsoTime(*raw);
    if (!t || !t->isValid())
        return std::nullopt;
    // The fixed English locale keeps the month name in the language of the words around it,
    // whatever the system language is.
    return QLocale(QLocale::English).toString(t->toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

}  // namespace

PasskeyScreenState::PasskeyScreenState(QObject* parent) : QObject(parent) {}

QString PasskeyScreenState::deviceNameOf(const Json& item)
{
    const QString name = jsonread::strOr(item, {"deviceName"});
    return name.isEmpty() ? QStringLiteral("Unknown device") : name;
}

// A date adds its part only when it can be read, so an item with just lastUsedAt gives "Last used
// 9 Mar 2025" without a separator, and an item with neither date gives an empty string.
QString PasskeyScreenState::subtitle(const Json& item)
{
    QStringList parts;
    if (const auto added = dateText(item, "createdAt"))
        parts.append(QStringLiteral("Added ") + *added);
    if (const auto used = dateText(item, "lastUsedAt"))
        parts.append(QStringLiteral("Last used ") + *used);
    return parts.join(QStringLiteral(" · "));
}

QString PasskeyScreenState::removeQuestion(const QString& deviceName)
{
    return QStringLiteral("Remove the passkey for \"%1\"? You'll need your password to sign in from this device.")
        .arg(deviceName);
}

void PasskeyScreenState::load()
{
    loading_ = true;
    // The last failure is cleared at once, while available_ and items_ keep their old values until
    // a load succeeds.
    loadError_.reset();
    emit changed();
    startScreenAction<PasskeyScreenState>(
        this, QStringLiteral("passkeys.load"), [](QPointer<PasskeyScreenState> self) -> QCoro::Task<> {
            bool ok = false;
            bool available = false;
            QList<Json> entries;
            try {
                // Both questions at once: the tasks start when made.
                auto availability = PasskeyPlatform::instance().isAvailable();
                auto listing = PasskeyService::list();
                available = co_await availability;
                entries = co_await listing;
                ok = true;
            } catch (...) {
                ok = false;
            }
            if (!self)
                co_return;
            self->loading_ = false;
            if (!ok) {
                self->loadError_ = QStringLiteral("Could not load your passkeys. Check your connection and try again.");
            } else {
                self->available_ = available;
                QVariantList rows;
                for (const Json& e : entries) {
                    QVariantMap row;
                    row.insert(QStringLiteral("credentialId"), jsonread::strOr(e, {"credentialId"}));
                    row.insert(QStringLiteral("deviceName"), deviceNameOf(e));
                    row.insert(QStringLiteral("subtitle"), subtitle(e));
                    rows.append(row);
                }
                self->items_ = rows;
            }
            emit self->changed();
        });
}

void PasskeyScreenState::addPasskey()
{
    const BusyFlag<PasskeyScreenState> flag{[](const PasskeyScreenState& s) { return s.busy_; },
                                            [](PasskeyScreenState& s, bool busy) {
                                                s.busy_ = busy;
                                                emit s.changed();
                                            }};
    startScreenAction<PasskeyScreenState>(
        this, flag, QStringLiteral("passkeys.add"), [](QPointer<PasskeyScreenState> self) -> QCoro::Task<> {
            self->actionError_.reset();
            emit self->changed();
            std::optional<QString> error;
            try {
                // The steps feed each other: the begin data goes to the platform call, and the
                // attestation that comes back goes to the service. An empty result from either
                // service step is turned into an exception, so it skips the remaining steps and
                // ends in the handlers below.
                const auto begin = co_await PasskeyService::registerBegin();
                if (!begin)
                    throw PasskeyServiceError("Server error starting registration — please try again");
                const auto attestation = co_await PasskeyPlatform::instance().registerCredential(*begin);
                const auto done =
                    co_await PasskeyService::registerComplete(attestation, PasskeyService::defaultDeviceName());
                if (!done)
                    throw PasskeyServiceError("Server error completing registration — please try again");
            } catch (const PasskeyError&) {
                error = QStringLiteral("Passkey enrollment canceled or failed");
            } catch (const std::exception& e) {
                QString text = QString::fromUtf8(e.what());
                // The marker is 11 characters long, so "Exception: timed out" becomes "timed out";
                // text ahead of the marker stays.
                const qsizetype at = text.indexOf(QLatin1String("Exception: "));
                if (at >= 0)
                    text.remove(at, 11);
                error = text;
            } catch (...) {
                error = QStringLiteral("Passkey enrollment canceled or failed");
            }
            if (!self)
                co_return;
            if (error) {
                self->actionError_ = error;
                emit self->changed();
            } else {
                // No signal is needed here, since load() emits changed() itself.
                self->load();
            }
        });
}

// Changes no state: the passkey stays until confirmRemove() is called with its credentialId.
void PasskeyScreenState::requestRemove(const QString& credentialId, const QString& deviceName)
{
    emit askRemove(credentialId, deviceName, removeQuestion(deviceName));
}

void PasskeyScreenState::confirmRemove(const QString& credentialId)
{
    removingId_ = credentialId;
    emit changed();
    // credentialId is captured by value, since the caller's reference need not outlive this call.
    startScreenAction<PasskeyScreenState>(
        this, QStringLiteral("passkeys.remove"), [credentialId](QPointer<PasskeyScreenState> self) -> QCoro::Task<> {
            bool removed = false;
            try {
                removed = co_await PasskeyService::remove(credentialId);
            } catch (...) {
                removed = false;
            }
            if (!self)
                co_return;
            if (!removed)
                MessageService::show(QStringLiteral("Failed to remove passkey — please try again"));
            // Reached after success and failure alike: the removing mark is dropped first, then
            // the list is fetched again.
            self->removingId_.reset();
            emit self->changed();
            self->load();
        });
}

}  // namespace casoru
