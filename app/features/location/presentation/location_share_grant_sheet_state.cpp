/*
 * Runs the grant sheet as two presses of one button. The first submit looks up the typed person
 * and stores their id, the text it was found for and a confirmation line; a second submit with the
 * same text emits the request. Editing the text discards the stored person, so the id that goes
 * out belongs to the text in the field. Precision and expiry can change at any time without a new
 * lookup.
 */
#include "app/features/location/presentation/location_share_grant_sheet_state.h"

#include <utility>

#include "app/core/spawn.h"
#include "app/features/location/domain/location_share_target.h"
#include "app/observability/message_service.h"

namespace casoru {

const QList<LocationShareGrantSheetState::ExpiryChoice>& LocationShareGrantSheetState::expiryChoices()
{
    // The labels double as keys in setExpiryLabel, so they must be unique, and plain Latin-1 as
    // they are converted that way. Hours are the unit: 7 days is 7 × 24 = 168, and unset means no
    // expiry.
    static const QList<ExpiryChoice> choices{
        {"1 hour", 1}, {"8 hours", 8}, {"24 hours", 24}, {"7 days", 168}, {"No expiry", std::nullopt}};
    return choices;
}

LocationShareGrantSheetState::LocationShareGrantSheetState(QObject* parent) : QObject(parent) {}

QStringList LocationShareGrantSheetState::expiryLabels() const
{
    QStringList labels;
    for (const ExpiryChoice& c : expiryChoices())
        labels << QString::fromLatin1(c.label);
    return labels;
}

QString LocationShareGrantSheetState::expiryLabel() const
{
    for (const ExpiryChoice& c : expiryChoices()) {
        // Two unset optionals compare equal, so "No expiry" is found here as well; the return
        // below serves hours outside the list.
        if (c.hours == hours_)
            return QString::fromLatin1(c.label);
    }
    return QStringLiteral("No expiry");
}

void LocationShareGrantSheetState::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    // Compared trimmed: a space added after "noor" keeps the confirmed person, while "noora"
    // clears them.
    if (text_.trimmed() != resolvedFor_) {
        resolvedFor_.clear();
        resolvedId_.clear();
        confirmation_.clear();
    }
    emit changed();
}

void LocationShareGrantSheetState::setPrecision(const QString& precision)
{
    // Any text other than "approximate" selects exact.
    precision_ = precision == QLatin1String("approximate") ? LocationSharingPrecision::approximate
                                                           : LocationSharingPrecision::exact;
    emit changed();
}

void LocationShareGrantSheetState::setExpiryLabel(const QString& label)
{
    // An unknown label keeps the present choice and emits nothing.
    for (const ExpiryChoice& c : expiryChoices()) {
        if (QString::fromLatin1(c.label) == label) {
            hours_ = c.hours;
            emit changed();
            return;
        }
    }
}

void LocationShareGrantSheetState::submit()
{
    spawnGuarded(submitNow(), QStringLiteral("locationSharing.grantSheet"));
}

QCoro::Task<> LocationShareGrantSheetState::submitNow()
{
    return doSubmit(QPointer(this));
}

void LocationShareGrantSheetState::accept()
{
    // Sends the id that was looked up, not the typed text, so doSubmit must have checked it first.
    // No expiry travels as an invalid QVariant under its key.
    QVariantMap request{{QStringLiteral("targetUserId"), resolvedId_},
                        {QStringLiteral("precision"), locationPrecisionName(precision_)},
                        {QStringLiteral("expiresAfterHours"), hours_ ? QVariant(*hours_) : QVariant()}};
    emit accepted(request);
}

QCoro::Task<> LocationShareGrantSheetState::doSubmit(QPointer<LocationShareGrantSheetState> self)
{
    // A further press during a lookup does nothing, so two lookups never run at once.
    if (!self || self->resolving_)
        co_return;
    const QString typed = self->text_.trimmed();
    if (typed.isEmpty()) {
        MessageService::show(QString::fromLatin1(kBlankTarget));
        co_return;
    }
    // The person was shown and the user pressed again: grant to them.
    if (!self->resolvedId_.isEmpty() && self->resolvedFor_ == typed) {
        self->accept();
        co_return;
    }
    // Set before the wait, since the event loop can deliver another press during it.
    self->resolving_ = true;
    emit self->changed();
    const LocationShareTarget found = co_await resolveLocationShareTarget(typed);
    // The sheet may have been closed during the wait; nothing of it may be touched then.
    if (!self)
        co_return;
    // Cleared before the outcome is examined, so every way out below allows another submit. This
    // relies on the lookup reporting failures as an outcome instead of throwing.
    self->resolving_ = false;
    // The text changed while it was looked up: the answer is for another one.
    if (self->text_.trimmed() != typed) {
        // The person is not stored, but the end of the lookup must still reach the page.
        emit self->changed();
        co_return;
    }
    switch (found.outcome) {
    case LocationShareTarget::Outcome::found:
        // Only stored, not granted: the page can now show the confirmation, and the next submit
        // with this text takes the early branch above.
        self->resolvedFor_ = typed;
        self->resolvedId_ = found.targetUserId;
        self->confirmation_ = found.confirmation();
        break;
    case LocationShareTarget::Outcome::notFound:
        MessageService::show(QStringLiteral("No user found for \"%1\"").arg(typed));
        break;
    case LocationShareTarget::Outcome::ambiguous: MessageService::show(QString::fromUtf8(kAmbiguous).arg(typed)); break;
    case LocationShareTarget::Outcome::failed: MessageService::show(QString::fromLatin1(kLookupFailed)); break;
    }
    emit self->changed();
}

}  // namespace casoru
