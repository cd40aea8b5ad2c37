/*
 * Holds the state of the block dialog and the report sheet and sends their requests through
 * ModerationApi. Both requests run as coroutines that can outlive the object that began them, so
 * they work on copies and look at the object again only after the wait. An exception counts as a
 * plain failure, and the outcome goes back to QML by signal.
 */
#include "app/shared/widgets/moderation_sheets.h"

#include <QQmlEngine>

#include "app/core/spawn.h"
#include "app/observability/message_service.h"
#include "app/shared/services/moderation_api.h"

namespace casoru {

// --- block -------------------------------------------------------------------

QString BlockUserState::titleFor(const QString& displayName)
{
    const QString name = displayName.isEmpty() ? QStringLiteral("this user") : displayName;
    return QStringLiteral("Block ") + name + QStringLiteral("?");
}

QString BlockUserState::body() const
{
    return QStringLiteral("You won't receive their messages or calls. You can unblock them later.");
}

void BlockUserState::setDisplayName(const QString& name)
{
    if (name == displayName_)
        return;
    displayName_ = name;
    emit changed();
}

void BlockUserState::setContext(QQuickItem* item)
{
    context_ = item;
    emit changed();
}

void BlockUserState::block()
{
    // Dialog and calling screen may each go while the request runs, so each has its own QPointer:
    // the screen decides whether the notice is shown, the dialog whether finished is sent. The
    // captures live in the closure, which must last until the coroutine ends.
    spawnGuarded(
        [self = QPointer<BlockUserState>(this), userId = userId_, context = context_]() -> QCoro::Task<> {
            bool ok = false;
            try {
                ok = co_await ModerationApi::block(userId);
            } catch (...) {
                ok = false;
            }
            if (context)
                MessageService::show(ok ? QStringLiteral("User blocked.") : QStringLiteral("Could not block user."));
            if (self)
                emit self->finished(ok);
        },
        QStringLiteral("moderation.block"));
}

// --- report ------------------------------------------------------------------

QVariantList ReportSheetState::reasons()
{
    return {
        QVariantMap{{"key", "harmful"}, {"label", "Harmful or abusive"}},
        QVariantMap{{"key", "sexual"}, {"label", "Sexual or explicit"}},
        QVariantMap{{"key", "hate"}, {"label", "Hate or harassment"}},
        QVariantMap{{"key", "spam"}, {"label", "Spam or misleading"}},
        QVariantMap{{"key", "other"}, {"label", "Something else"}},
    };
}

void ReportSheetState::setReason(const QString& key)
{
    // A key that reasons() does not list is ignored, and the old reason stays.
    bool known = false;
    for (const QVariant& r : reasons())
        known = known || r.toMap().value("key").toString() == key;
    if (!known || key == reason_)
        return;
    reason_ = key;
    emit changed();
}

void ReportSheetState::setDetails(const QString& text)
{
    if (text == details_)
        return;
    details_ = text;
    emit changed();
}

void ReportSheetState::setContext(QQuickItem* item)
{
    context_ = item;
    emit changed();
}

void ReportSheetState::submit()
{
    if (submitting_)
        return;
    // Set before the request starts, so a second tap is turned away. It is not set back, so one
    // object sends one report.
    submitting_ = true;
    emit changed();
    std::optional<QString> targetId;
    // Undefined or null from QML means no target id; an empty text still counts as one.
    if (targetId_.isValid() && !targetId_.isNull())
        targetId = targetId_.toString();
    spawnGuarded(
        [self = QPointer<ReportSheetState>(this), type = targetType_, targetId, reason = reason_,
         details = details_.trimmed(), text = reportedText_]() -> QCoro::Task<> {
            bool ok = false;
            try {
                ok = co_await ModerationApi::report(type, targetId, reason, details, text);
            } catch (...) {
                ok = false;
            }
            if (self)
                emit self->closeWith(ok);
        },
        QStringLiteral("moderation.report"));
}

// The notice needs both an accepted report and a calling screen that still exists.
void ReportSheetState::sheetClosed(bool accepted)
{
    if (accepted && context_)
        MessageService::show(QStringLiteral("Thanks — your report was submitted for review."));
}

}  // namespace casoru
