/*
 * Keeps the state of two kinds of access sheet: one settles on a target person, the other writes
 * levels and validity windows per device. In the second, the setters queue a call that ends in
 * doSetLevel or doSetWindow, which marks the row busy, awaits the API, shows a notice and finds
 * the row again by device id. A new level is shown before the write succeeds and put back on
 * failure, while a window is shown only once saved. The model holds copies of rows_, so
 * rebuildRows must follow a change to them.
 */
#include "app/features/sharing/presentation/access_sheet_states.h"

#include <exception>

#include "app/core/clock.h"
#include "app/core/spawn.h"
#include "app/features/sharing/data/sharing_access_api.h"
#include "app/features/sharing/presentation/access_requests_screen_state.h"
#include "app/observability/message_service.h"
#include "app/shared/services/api_response.h"

namespace casoru {
namespace {

// Rethrows the stored exception to recover its type. An API error gives its message, or its full
// text when the message is empty; an exception of unknown type gives the general sentence. The
// pointer must not be null, as rethrow_exception requires.
QString writeFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.message().isEmpty() ? e.toString() : e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("Something went wrong.");
}

// Returns -1 when the device is not listed. setRefs keeps the ids unique, so the first match is
// the only one.
int rowOfDevice(const QList<AccessControlsSheetState::Row>& rows, const QString& deviceId)
{
    for (int i = 0; i < rows.size(); ++i) {
        if (rows[i].ref.deviceId == deviceId)
            return i;
    }
    return -1;
}

}  // namespace

AccessTargetSheetState::AccessTargetSheetState(QObject* parent) : QObject(parent) {}

void AccessTargetSheetState::open()
{
    // Without a preset the target is left alone, so a person already picked is not wiped.
    if (!preset())
        return;
    // Takes both presets as they stand: when the id is set first and the e-mail second, the target
    // holds the id alone and then both.
    target_ = PickedTarget{presetUserId_, presetEmail_};
    emit changed();
}

void AccessTargetSheetState::setPresetUserId(const QString& id)
{
    if (id == presetUserId_)
        return;
    presetUserId_ = id;
    open();
    // open() emits nothing when both presets are empty, so clearing the last one needs this
    // signal.
    emit changed();
}

void AccessTargetSheetState::setPresetEmail(const QString& email)
{
    if (email == presetEmail_)
        return;
    presetEmail_ = email;
    open();
    emit changed();
}

void AccessTargetSheetState::setTarget(const QString& userId, const QString& email)
{
    target_ = PickedTarget{userId, email};
    emit changed();
}

void AccessTargetSheetState::toggleAcknowledged()
{
    acknowledged_ = !acknowledged_;
    emit changed();
}

AccessControlsSheetState::AccessControlsSheetState(QObject* parent)
    : QObject(parent),
      model_(new RowListModel({QStringLiteral("deviceId"), QStringLiteral("deviceName"), QStringLiteral("level"),
                               QStringLiteral("windowText"), QStringLiteral("hasWindow"), QStringLiteral("busy")},
                              QStringLiteral("deviceId"), this))
{}

// Built from the rows, so it reads back the adjusted list: levels normalised, missing names filled
// in, repeated devices gone.
QVariantList AccessControlsSheetState::refsList() const
{
    QVariantList list;
    for (const Row& r : rows_) {
        list.append(QVariantMap{{QStringLiteral("deviceId"), r.ref.deviceId},
                                {QStringLiteral("deviceName"), r.ref.deviceName},
                                {QStringLiteral("level"), r.ref.level}});
    }
    return list;
}

void AccessControlsSheetState::setRefs(const QVariantList& refs)
{
    QList<AccessDeviceRef> list;
    for (const QVariant& v : refs) {
        // A value that is not a map, or lacks a key, yields empty strings; an entry left without
        // an id is dropped by the other overload.
        const QVariantMap m = v.toMap();
        list.append(AccessDeviceRef{m.value(QStringLiteral("deviceId")).toString(),
                                    m.value(QStringLiteral("deviceName")).toString(),
                                    m.value(QStringLiteral("level")).toString()});
    }
    setRefs(list);
}

void AccessControlsSheetState::setRefs(const QList<AccessDeviceRef>& refs)
{
    // The rows are replaced, not merged. A ref brings no window, so each new row starts with both
    // bounds unset.
    rows_.clear();
    for (const AccessDeviceRef& ref : refs) {
        // A device without an id cannot be written, and one listed twice is one device.
        if (ref.deviceId.isEmpty() || rowOfDevice(rows_, ref.deviceId) >= 0)
            continue;
        Row row;
        row.ref = ref;
        // Stored in normalised form so that doSetLevel can compare it directly with the normalised
        // level it is asked for.
        row.ref.level = RequestedAccess::normalize(ref.level);
        if (row.ref.deviceName.isEmpty())
            row.ref.deviceName = ref.deviceId;
        rows_.append(row);
    }
    rebuildRows();
    emit changed();
}

QString AccessControlsSheetState::windowText(const std::optional<QDateTime>& from,
                                             const std::optional<QDateTime>& until)
{
    // The choice rests on the texts, so a bound holding an invalid time counts as unset. With only
    // an end, the result is for example "Until 5 Mar 2027, 18:00".
    const QString a = AccessRequestsScreenState::timeText(from);
    const QString b = AccessRequestsScreenState::timeText(until);
    if (a.isEmpty() && b.isEmpty())
        return QStringLiteral("Always");
    if (b.isEmpty())
        return QStringLiteral("From ") + a;
    if (a.isEmpty())
        return QStringLiteral("Until ") + b;
    return a + QStringLiteral(" \u2013 ") + b;
}

void AccessControlsSheetState::rebuildRows()
{
    QList<QVariantMap> rows;
    for (const Row& r : rows_) {
        rows.append({{QStringLiteral("deviceId"), r.ref.deviceId},
                     {QStringLiteral("deviceName"), r.ref.deviceName},
                     {QStringLiteral("level"), r.ref.level},
                     {QStringLiteral("windowText"), windowText(r.validFrom, r.expiresAt)},
                     {QStringLiteral("hasWindow"), r.validFrom.has_value() || r.expiresAt.has_value()},
                     {QStringLiteral("busy"), r.busy}});
    }
    model_->setRows(std::move(rows));
}

QDateTime AccessControlsSheetState::validFromOf(int row) const
{
    // A row out of range gets the same default as an unset bound, so the picker has a time to
    // start from.
    if (row < 0 || row >= rows_.size() || !rows_[row].validFrom)
        return Clock::instance().now();
    return rows_[row].validFrom->toLocalTime();
}

QDateTime AccessControlsSheetState::expiresAtOf(int row) const
{
    // An unset end starts a week ahead, not now: on 1 March the picker opens at 8 March, after the
    // default start.
    if (row < 0 || row >= rows_.size() || !rows_[row].expiresAt)
        return Clock::instance().now().addDays(7);
    return rows_[row].expiresAt->toLocalTime();
}

// The view's handler calls these; the write starts on the next turn of the
// event loop, once the handler has returned: rows repainted while the
// handler's own control still runs it kept that view alive past its sheet.
void AccessControlsSheetState::setLevel(int row, const QString& level)
{
    // With this as the context object, Qt drops the queued call if the sheet is destroyed first.
    // The level is captured by copy, since the caller's string may be gone by then.
    QMetaObject::invokeMethod(
        this, [this, row, level] { spawnGuarded(doSetLevel(QPointer(this), row, level), "accessControls.level"); },
        Qt::QueuedConnection);
}

void AccessControlsSheetState::setValidFrom(int row, const QDateTime& from)
{
    if (row < 0 || row >= rows_.size() || !from.isValid())
        return;
    // The write sends both bounds, so the one that is not changing is read from the row and passed
    // along.
    startWindow(row, from.toUTC(), rows_[row].expiresAt);
}

void AccessControlsSheetState::setExpiresAt(int row, const QDateTime& until)
{
    if (row < 0 || row >= rows_.size() || !until.isValid())
        return;
    startWindow(row, rows_[row].validFrom, until.toUTC());
}

void AccessControlsSheetState::makePermanent(int row)
{
    // The row needs no check here, because doSetWindow tests it before use.
    startWindow(row, std::nullopt, std::nullopt);
}

void AccessControlsSheetState::startWindow(int row, std::optional<QDateTime> from, std::optional<QDateTime> until)
{
    QMetaObject::invokeMethod(
        this,
        [this, row, from, until] {
            spawnGuarded(doSetWindow(QPointer(this), row, from, until), "accessControls.window");
        },
        Qt::QueuedConnection);
}

// Skips the queued turn and returns the task, for a caller that awaits the end of the write.
QCoro::Task<> AccessControlsSheetState::setLevelNow(int row, QString level)
{
    return doSetLevel(QPointer(this), row, std::move(level));
}

QCoro::Task<> AccessControlsSheetState::setWindowNow(int row, std::optional<QDateTime> from,
                                                     std::optional<QDateTime> until)
{
    return doSetWindow(QPointer(this), row, std::move(from), std::move(until));
}

QCoro::Task<> AccessControlsSheetState::doSetLevel(QPointer<AccessControlsSheetState> self, int row, QString level)
{
    // The row is tested here because the list may have changed since the call was queued. A change
    // to a busy row is dropped, not kept for later.
    if (!self || row < 0 || row >= self->rows_.size() || self->rows_[row].busy)
        co_return;
    const QString wanted = RequestedAccess::normalize(level);
    Row& r = self->rows_[row];
    // Choosing the level already shown sends no request and shows no notice.
    if (r.ref.level == wanted)
        co_return;
    // Copied before the wait: r refers into rows_, which setRefs can replace in the meantime, so r
    // must not be used after the co_await.
    const QString deviceId = r.ref.deviceId;
    const QString before = r.ref.level;
    // Shown at once; put back if the write fails.
    r.ref.level = wanted;
    r.busy = true;
    self->rebuildRows();
    std::exception_ptr failure;
    try {
        co_await SharingAccessApi::setAccessLevel(deviceId, wanted, self->userId_, self->email_);
    } catch (...) {
        // Kept for later, since it decides both the notice and whether the old level returns.
        failure = std::current_exception();
    }
    // Comes before the test of self, so the user learns the outcome even if the sheet has closed.
    if (failure)
        MessageService::show(writeFailureText(failure));
    else
        MessageService::show(QStringLiteral("Access set to %1.").arg(RequestedAccess::label(wanted)));
    if (!self)
        co_return;
    // The row number may be stale by now. If the device moved from row 2 to row 0, row 0 is
    // updated; if it is no longer listed, nothing is left to update.
    const int at = rowOfDevice(self->rows_, deviceId);
    if (at < 0)
        co_return;
    self->rows_[at].busy = false;
    if (failure)
        self->rows_[at].ref.level = before;
    self->rebuildRows();
}

QCoro::Task<> AccessControlsSheetState::doSetWindow(QPointer<AccessControlsSheetState> self, int row,
                                                    std::optional<QDateTime> from, std::optional<QDateTime> until)
{
    if (!self || row < 0 || row >= self->rows_.size() || self->rows_[row].busy)
        co_return;
    // Equal bounds are refused too, so 09:00 to 09:00 sends nothing. With one bound unset there is
    // no order to check. This runs before busy is set, so the row stays usable.
    if (from && until && *until <= *from) {
        MessageService::show(QStringLiteral("The end must come after the start."));
        co_return;
    }
    Row& r = self->rows_[row];
    const QString deviceId = r.ref.deviceId;
    // Only the busy mark is shown during the write; the row keeps its old window text.
    r.busy = true;
    self->rebuildRows();
    std::exception_ptr failure;
    try {
        co_await SharingAccessApi::setExpiry(deviceId, self->userId_, self->email_, from, until);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        MessageService::show(writeFailureText(failure));
    else if (!from && !until)
        MessageService::show(QStringLiteral("Access is now permanent."));
    else
        MessageService::show(QStringLiteral("Access window saved."));
    if (!self)
        co_return;
    const int at = rowOfDevice(self->rows_, deviceId);
    if (at < 0)
        co_return;
    Row& now = self->rows_[at];
    now.busy = false;
    // The new bounds are stored only after success, so a failed write needs no roll back.
    if (!failure) {
        now.validFrom = from;
        now.expiresAt = until;
    }
    self->rebuildRows();
}

}  // namespace casoru
