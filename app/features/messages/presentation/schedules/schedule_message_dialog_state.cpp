/*
 * Leads from a picked day to a picked time and posts the chat composer's text for that moment.
 * begin sets the limits, pickDay stores the day, and pickTime joins the two and spawns the
 * request, so they must run in that order. This object and the screen are both held as QPointers,
 * since either may go while the request runs, and scheduling_ bars a second request meanwhile.
 */
#include "app/features/messages/presentation/schedules/schedule_message_dialog_state.h"

#include <QLocale>

#include <exception>

#include "app/core/clock.h"
#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/features/messages/data/message_schedules_api.h"
#include "app/features/messages/presentation/unified_messages_screen_state.h"
#include "app/observability/message_service.h"

namespace casoru::messages {

ScheduleMessageDialogState::ScheduleMessageDialogState(QObject* parent) : QObject(parent) {}

QObject* ScheduleMessageDialogState::screenStateObject() const
{
    return screen_.data();
}

void ScheduleMessageDialogState::setScreenStateObject(QObject* screen)
{
    // An object of another type casts to null, which detaches the screen; canSchedule then answers
    // false.
    setScreenState(qobject_cast<UnifiedMessagesScreenState*>(screen));
}

void ScheduleMessageDialogState::setScreenState(UnifiedMessagesScreenState* screen)
{
    if (screen_ == screen)
        return;
    screen_ = screen;
    emit screenStateChanged();
}

bool ScheduleMessageDialogState::canSchedule() const
{
    if (!screen_ || scheduling_)
        return false;
    UnifiedMessagesScreenState& st = *screen_;
    return st.thread().chatOpen() && !st.thread().activePeerId().isEmpty() && !st.composer().isEditing() &&
        !st.composer().text().trimmed().isEmpty();
}

bool ScheduleMessageDialogState::begin()
{
    if (!canSchedule())
        return false;
    const QDateTime now = Clock::instance().now();
    const QDateTime local = now.toLocalTime();
    first_ = local.date();
    last_ = now.addSecs(kRangeSeconds).toLocalTime().date();
    // Drops a day left over from a run that was given up before its time was picked.
    day_ = {};
    initialHour_ = local.time().hour();
    initialMinute_ = local.time().minute();
    emit changed();
    return true;
}

bool ScheduleMessageDialogState::pickDay(const QString& day)
{
    const QDate picked = QDate::fromString(day, Qt::ISODate);
    if (!picked.isValid() || !screen_ || !screen_->screenAlive())
        return false;
    day_ = picked;
    return true;
}

void ScheduleMessageDialogState::pickTime(int hour, int minute)
{
    if (!day_.isValid())
        return;
    const QDateTime moment(day_, QTime(hour, minute), Qt::LocalTime);
    // Cleared before the request starts, so a second pickTime does nothing until a new day is
    // picked.
    day_ = {};
    spawnGuarded(
        [self = QPointer(this), moment]() -> QCoro::Task<> {
            if (!self)
                co_return;
            QCoro::Task<bool> sending = self->schedule(moment);
            co_await sending;
        },
        QStringLiteral("messages.schedule"));
}

QCoro::Task<bool> ScheduleMessageDialogState::schedule(QDateTime moment)
{
    return doSchedule(QPointer(this), screen_, std::move(moment));
}

QCoro::Task<bool> ScheduleMessageDialogState::doSchedule(QPointer<ScheduleMessageDialogState> self,
                                                         QPointer<UnifiedMessagesScreenState> screen, QDateTime moment)
{
    // canSchedule is asked again because the chat or the text may have changed since begin, while
    // the pickers were open.
    if (!self || !screen || !moment.isValid() || !self->canSchedule())
        co_return false;
    const QString peer = screen->thread().activePeerId();
    // Kept untrimmed for the comparison after the request: " hi " is sent as "hi", but the
    // composer still holds " hi ".
    const QString typed = screen->composer().text();
    self->scheduling_ = true;
    emit self->changed();
    std::exception_ptr failure;
    try {
        co_await MessageSchedulesApi::create(peer, typed.trimmed(), moment);
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs on success and failure alike; if the flag stayed set, canSchedule would refuse each
    // later attempt.
    if (self) {
        self->scheduling_ = false;
        emit self->changed();
    }
    if (failure) {
        const QString why = describeException(failure);
        debugPrint(QStringLiteral("[UnifiedMessages] ❌ Failed to schedule message: ") + why);
        if (screen && screen->screenAlive())
            MessageService::show(QStringLiteral("Failed to schedule message: ") + why);
        co_return false;
    }
    // The service has accepted the message, so the answer is true even with no screen left to
    // update.
    if (!screen)
        co_return true;
    // Whatever was typed meanwhile stays.
    if (screen->composer().text() == typed)
        screen->composer().setText(QString());
    if (screen->screenAlive())
        MessageService::show(scheduledNotice(moment));
    co_return true;
}

QString ScheduleMessageDialogState::scheduledNotice(const QDateTime& moment)
{
    // The C locale keeps the month name and AM/PM in English whatever the system language is.
    return QStringLiteral("Message scheduled for ") +
        QLocale::c().toString(moment.toLocalTime(), QStringLiteral("MMM d, yyyy h:mm AP"));
}

}  // namespace casoru::messages
