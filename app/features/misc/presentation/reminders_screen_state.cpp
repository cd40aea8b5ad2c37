/*
 * Keeps the user's reminders in reminders_, splits them into an upcoming and a past row model, and
 * runs the dialog that creates or edits one. doLoad() replaces the list and rebuild() derives both
 * models from it, again on each timer tick and whenever busyId_ changes. A save or delete marks
 * its id busy, sends the request and then loads again instead of patching the list. Both use the
 * userId_ that the first load reads from storage, so a load must come before them. The coroutines
 * hold a QPointer and test it after waiting, as the screen may be gone.
 */
#include "app/features/misc/presentation/reminders_screen_state.h"

#include <QQmlEngine>

#include <exception>

#include "app/core/clock.h"
#include "app/core/row_list_model.h"
#include "app/core/spawn.h"
#include "app/features/misc/domain/reminder_rules.h"
#include "app/shared/services/api_response.h"
#include "app/shared/services/auth_storage.h"

namespace casoru {
namespace {

const QStringList kReminderRoles{QStringLiteral("reminderId"), QStringLiteral("title"),     QStringLiteral("note"),
                                 QStringLiteral("at"),         QStringLiteral("processed"), QStringLiteral("busy")};

QDateTime localNow()
{
    return Clock::instance().now().toLocalTime();
}

}  // namespace

RemindersScreenState::RemindersScreenState(QObject* parent)
    : QObject(parent),
      upcoming_(new RowListModel(kReminderRoles, QStringLiteral("reminderId"), this)),
      past_(new RowListModel(kReminderRoles, QStringLiteral("reminderId"), this)),
      refresh_(new ClockTimer(this))
{
    chosen_ = localNow().addMSecs(kDefaultLeadMs);
    refresh_->setInterval(kRefreshMs);
    // Each tick splits the loaded list against the current time again, so the models follow the
    // clock without a request.
    connect(refresh_, &ClockTimer::timeout, this, &RemindersScreenState::rebuild);
    refresh_->start();
}

RemindersScreenState::~RemindersScreenState()
{
    refresh_->stop();
}

QObject* RemindersScreenState::upcomingModel() const
{
    return upcoming_;
}

QObject* RemindersScreenState::pastModel() const
{
    return past_;
}

void RemindersScreenState::componentComplete()
{
    // Loading waits until QML has set the initial properties, so an autoLoad_ value given there is
    // respected.
    if (autoLoad_)
        load();
}

QString RemindersScreenState::dialogTitle() const
{
    return editing_ ? QStringLiteral("Edit Reminder") : QStringLiteral("New Reminder");
}

QString RemindersScreenState::confirmLabel() const
{
    return editing_ ? QStringLiteral("Save") : QStringLiteral("Create");
}

void RemindersScreenState::editTitle(const QString& v)
{
    if (v == title_)
        return;
    title_ = v;
    titleError_.clear();
    emit dialogChanged();
}

void RemindersScreenState::setNote(const QString& v)
{
    if (v == note_)
        return;
    note_ = v;
    emit dialogChanged();
}

void RemindersScreenState::setChosenTime(const QDateTime& local)
{
    // QDateTime compares instants, so the same moment given in another time zone counts as
    // unchanged and emits nothing.
    if (!local.isValid() || local == chosen_)
        return;
    chosen_ = local.toLocalTime();
    emit dialogChanged();
}

QString RemindersScreenState::whenText() const
{
    return QStringLiteral("When: ") + reminders::display(chosen_);
}

// The pointer leads into reminders_ and is valid only until the next load replaces the list; use
// it at once and never across a co_await.
const Reminder* RemindersScreenState::find(const QString& id) const
{
    for (const Reminder& r : reminders_) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// An empty id clears the mark. The rows hold their own busy value, so they must be rebuilt for the
// change to show.
void RemindersScreenState::setBusy(const QString& id)
{
    busyId_ = id;
    rebuild();
}

void RemindersScreenState::rebuild()
{
    const QDateTime now = localNow();
    const reminders::Split s = reminders::split(reminders_, now.toMSecsSinceEpoch());
    const auto rows = [&](const QList<Reminder>& list) {
        QList<QVariantMap> out;
        for (const Reminder& r : list) {
            const std::optional<QDateTime> at = reminders::parseUtc(r.atUtc);
            out.append(QVariantMap{{QStringLiteral("reminderId"), r.id},
                                   {QStringLiteral("title"), r.title},
                                   {QStringLiteral("note"), r.note},
                                   {QStringLiteral("at"), QStringLiteral("At: ") + reminders::display(at ? *at : now)},
                                   {QStringLiteral("processed"), r.processed},
                                   {QStringLiteral("busy"), !busyId_.isEmpty() && busyId_ == r.id}});
        }
        return out;
    };
    upcoming_->setRows(rows(s.upcoming));
    // Past rows stay out of the model until loadPast() is called, while hasPast_ already tells
    // that there are some.
    past_->setRows(showPast_ ? rows(s.past) : QList<QVariantMap>{});
    hasPast_ = !s.past.isEmpty();
    emit changed();
}

void RemindersScreenState::load()
{
    spawnGuarded(doLoad(QPointer(this)), QStringLiteral("reminders.load"));
}

QCoro::Task<> RemindersScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> RemindersScreenState::doLoad(QPointer<RemindersScreenState> self)
{
    if (!self)
        co_return;
    // Storage is read once per screen; without a stored user id userId_ stays empty, and doSave()
    // then refuses to send.
    if (!self->userKnown_) {
        const SessionRecord session = co_await AuthStorage::read();
        if (!self)
            co_return;
        self->userId_ = session.userId.value_or(QString());
        self->userKnown_ = true;
    }
    self->loading_ = true;
    emit self->changed();
    QList<Reminder> loaded;
    try {
        loaded = co_await ReminderApi::list(self ? self->userId_ : QString());
    } catch (...) {
        // The page shows the empty list; the REST client told the user what
        // it could about the network.
        loaded.clear();
    }
    if (!self)
        co_return;
    self->reminders_ = std::move(loaded);
    // Cleared before rebuild(), whose changed() signal then announces the new rows and the end of
    // loading together.
    self->loading_ = false;
    self->rebuild();
}

void RemindersScreenState::loadPast()
{
    if (showPast_)
        return;
    // Needs no request: the past reminders came with the last load and were only held back from
    // the model.
    showPast_ = true;
    rebuild();
}

void RemindersScreenState::openNew()
{
    editing_.reset();
    title_.clear();
    note_.clear();
    titleError_.clear();
    dialogError_.clear();
    chosen_ = localNow().addMSecs(kDefaultLeadMs);
    dialogOpen_ = true;
    emit dialogChanged();
}

void RemindersScreenState::openEdit(const QString& id)
{
    const Reminder* r = find(id);
    if (!r)
        return;
    // A copy, so the dialog keeps its reminder even if a load replaces the list while it is open.
    editing_ = *r;
    title_ = r->title;
    note_ = r->note;
    titleError_.clear();
    dialogError_.clear();
    const std::optional<QDateTime> at = reminders::parseUtc(r->atUtc);
    chosen_ = at ? *at : localNow().addMSecs(kDefaultLeadMs);
    dialogOpen_ = true;
    emit dialogChanged();
}

void RemindersScreenState::closeDialog()
{
    // A dialog already closed emits nothing. The title and note stay as they are, since openNew()
    // and openEdit() set them afresh.
    if (!dialogOpen_ && !editing_)
        return;
    dialogOpen_ = false;
    editing_.reset();
    titleError_.clear();
    dialogError_.clear();
    emit dialogChanged();
}

void RemindersScreenState::save()
{
    if (busy())
        return;
    spawnGuarded(doSave(QPointer(this)), QStringLiteral("reminders.save"));
}

QCoro::Task<> RemindersScreenState::saveNow()
{
    return doSave(QPointer(this));
}

QCoro::Task<> RemindersScreenState::doSave(QPointer<RemindersScreenState> self)
{
    // Tested here as well as in save(), because saveNow() comes straight to this point.
    if (!self || self->busy())
        co_return;
    // A title of blanks alone, such as "   ", is refused; any other is handed on untrimmed.
    if (self->title_.trimmed().isEmpty()) {
        self->titleError_ = QStringLiteral("Title is required");
        emit self->dialogChanged();
        co_return;
    }
    if (self->userId_.isEmpty()) {
        self->dialogError_ = QStringLiteral("You're not signed in, so the reminder can't be saved.");
        emit self->dialogChanged();
        co_return;
    }
    // Copied before the wait, because closing the dialog during the request resets editing_. The
    // copy also decides between update and create, and keeps the processed flag of an edited
    // reminder; a new one starts with false.
    const std::optional<Reminder> edited = self->editing_;
    const QString userId = self->userId_;
    const Json body =
        reminders::body(userId, self->title_, self->note_, self->chosen_, edited ? edited->processed : false);
    self->dialogError_.clear();
    emit self->dialogChanged();
    self->setBusy(edited ? edited->id : QStringLiteral("create"));

    // Held back rather than handled in the catch, so the busy mark is cleared on success and
    // failure alike before the outcome is looked at.
    std::exception_ptr failure;
    try {
        if (edited)
            co_await ReminderApi::update(edited->id, userId, body);
        else
            co_await ReminderApi::create(userId, body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self)
        self->setBusy({});
    if (failure) {
        if (self) {
            QString why = describeException(failure);
            // Thrown again only to learn its type: an ApiException supplies its own text, anything
            // else keeps the general description.
            try {
                std::rethrow_exception(failure);
            } catch (const ApiException& e) {
                why = e.toString();
            } catch (...) {
            }
            self->dialogError_ = QStringLiteral("Couldn't save the reminder: ") + why;
            emit self->dialogChanged();
        }
        // Passed on after the dialog shows it, so whoever awaits the task learns of the failure
        // too. The dialog stays open with its fields intact for another try.
        std::rethrow_exception(failure);
    }
    if (!self)
        co_return;
    self->title_.clear();
    self->note_.clear();
    self->closeDialog();
    co_await doLoad(self);
}

void RemindersScreenState::remove(const QString& id)
{
    spawnGuarded(doRemove(QPointer(this), id), QStringLiteral("reminders.delete"));
}

QCoro::Task<> RemindersScreenState::removeNow(QString id)
{
    return doRemove(QPointer(this), std::move(id));
}

QCoro::Task<> RemindersScreenState::doRemove(QPointer<RemindersScreenState> self, QString id)
{
    if (!self || id.isEmpty())
        co_return;
    const QString userId = self->userId_;
    self->setBusy(id);
    std::exception_ptr failure;
    try {
        co_await ReminderApi::remove(id, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (self)
            self->setBusy({});
        std::rethrow_exception(failure);
    }
    // The row stays busy through the reload and is released only afterwards; a failed delete
    // releases it at once and skips the reload.
    co_await doLoad(self);
    if (self)
        self->setBusy({});
}

QString RemindersScreenState::deleteQuestion(const QString& id) const
{
    const Reminder* r = find(id);
    // An id not in the list still gives a full question, with "Reminder" in place of the title.
    const QString title = r ? r->title : QStringLiteral("Reminder");
    return QStringLiteral("Delete \u201C%1\u201D? This cannot be undone.").arg(title);
}

}  // namespace casoru
