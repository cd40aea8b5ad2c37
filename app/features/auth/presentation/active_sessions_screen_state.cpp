/*
 * Keeps the account's sessions for a QML screen and runs loading, signing out one session and
 * signing out the others as coroutines. These are static and reach the state through a QPointer
 * that they test again after each request, since the screen can close in the meantime. They write
 * the fields first and then emit changed(), which updates the bound properties and rebuilds the
 * row model. A successful sign-out is followed by a fresh load instead of a local edit of the
 * list.
 */
#include "app/features/auth/presentation/active_sessions_screen_state.h"

#include <QQmlEngine>

#include "app/core/clock.h"
#include "app/core/screen_action.h"
#include "app/observability/message_service.h"

namespace casoru {

ActiveSessionsScreenState::ActiveSessionsScreenState(QObject* parent)
    : QObject(parent),
      model_(new RowListModel({QStringLiteral("sessionId"), QStringLiteral("title"), QStringLiteral("subtitle"),
                               QStringLiteral("icon"), QStringLiteral("current"), QStringLiteral("canSignOut"),
                               QStringLiteral("signingOut")},
                              QStringLiteral("sessionId"), this))
{
    // The model is filled only here, so a change to sessions_ or signingOut_ stays invisible in
    // the rows until changed() is emitted.
    connect(this, &ActiveSessionsScreenState::changed, model_, [this] {
        QList<QVariantMap> rows;
        for (const QVariant& row : sessionRows())
            rows.append(row.toMap());
        model_->setRows(std::move(rows));
    });
}

void ActiveSessionsScreenState::componentComplete()
{
    // QML has assigned the initial properties by now; in the constructor autoLoad_ would still
    // have its default, false.
    if (autoLoad_)
        load();
}

QString ActiveSessionsScreenState::relativeTime(const std::optional<QDateTime>& lastSeen, const QDateTime& now)
{
    if (!lastSeen || !lastSeen->isValid())
        return QStringLiteral("unknown");
    // A time ahead of `now`, as when two clocks disagree, gives a negative difference and reads
    // "just now".
    const qint64 secs = lastSeen->toUTC().secsTo(now.toUTC());
    if (secs < 60)
        return QStringLiteral("just now");
    // Each unit is divided down and the remainder dropped: 7199 seconds are 119 minutes, then 1
    // hour, shown as "1 h ago".
    const qint64 minutes = secs / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min ago").arg(minutes);
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QStringLiteral("%1 h ago").arg(hours);
    const qint64 days = hours / 24;
    // 47 hours still count as "1 day ago"; from 30 days on the date is shown instead.
    if (days < 30)
        return QStringLiteral("%1 day%2 ago").arg(days).arg(days == 1 ? QString() : QStringLiteral("s"));
    // Converted to local time before the date is taken, as the UTC day can differ around midnight.
    // Month and day are padded to two digits, as in 2024-03-05.
    const QDate d = lastSeen->toLocalTime().date();
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

QString ActiveSessionsScreenState::titleOf(const SessionInfo& s)
{
    if (!s.deviceName.isEmpty())
        return s.deviceName;
    // An unnamed session of the default type "User" gets a readable title; other unnamed ones show
    // their type.
    if (s.deviceType.compare(QLatin1String("user"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("App / web sign-in");
    return s.deviceType;
}

QString ActiveSessionsScreenState::iconOf(const QString& deviceType)
{
    // Whole names are compared after lower-casing, so a type not listed here, or an empty one,
    // gets the phone icon.
    const QString t = deviceType.toLower();
    if (t == QLatin1String("hub") || t == QLatin1String("hublite"))
        return QStringLiteral("router");
    if (t == QLatin1String("voicehub"))
        return QStringLiteral("speaker");
    if (t == QLatin1String("device"))
        return QStringLiteral("memory");
    return QStringLiteral("smartphone");
}

QVariantList ActiveSessionsScreenState::sessionRows() const
{
    // Read once, so that all rows measure their age from the same moment.
    const QDateTime now = Clock::instance().now();
    QVariantList rows;
    for (const SessionInfo& s : sessions_) {
        QVariantMap row;
        row[QStringLiteral("sessionId")] = s.sessionId;
        row[QStringLiteral("title")] = titleOf(s);
        row[QStringLiteral("subtitle")] =
            s.deviceType + QStringLiteral(" · last active ") + relativeTime(s.lastSeen, now);
        row[QStringLiteral("icon")] = iconOf(s.deviceType);
        row[QStringLiteral("current")] = s.current;
        // A session without an id cannot be named in a revoke request, and the current one is not
        // offered for sign-out.
        row[QStringLiteral("canSignOut")] = !s.current && !s.sessionId.isEmpty();
        row[QStringLiteral("signingOut")] = signingOut_.contains(s.sessionId);
        rows.append(row);
    }
    return rows;
}

bool ActiveSessionsScreenState::showSignOutAll() const
{
    // The same condition as a row's canSignOut, so the button shows only when at least one row
    // could be signed out; an empty list hides it.
    return std::any_of(sessions_.begin(), sessions_.end(),
                       [](const SessionInfo& s) { return !s.current && !s.sessionId.isEmpty(); });
}

QString ActiveSessionsScreenState::signOutQuestion(const QString& sessionId) const
{
    QString name;
    for (const SessionInfo& s : sessions_) {
        if (s.sessionId == sessionId) {
            name = s.deviceName.isEmpty() ? s.deviceType : s.deviceName;
            break;
        }
    }
    return QStringLiteral("Sign \u201C") + name +
        QStringLiteral("\u201D out of your account? It will need to sign in again to reconnect.");
}

BusyFlag<ActiveSessionsScreenState> ActiveSessionsScreenState::busyFlag()
{
    // The setter emits changed() itself, so the view follows busy_ without further help from the
    // action.
    return {[](const ActiveSessionsScreenState& s) { return s.busy_; },
            [](ActiveSessionsScreenState& s, bool busy) {
                s.busy_ = busy;
                emit s.changed();
            }};
}

void ActiveSessionsScreenState::load()
{
    startScreenAction<ActiveSessionsScreenState>(this, QStringLiteral("sessions.load"), &doLoad);
}

void ActiveSessionsScreenState::signOut(const QString& sessionId)
{
    startScreenAction<ActiveSessionsScreenState>(
        this, QStringLiteral("sessions.signOut"),
        [sessionId](QPointer<ActiveSessionsScreenState> self) { return doSignOut(self, sessionId); });
}

void ActiveSessionsScreenState::signOutAll()
{
    // The busy flag is passed along because doSignOutAll clears busy_ but does not set it.
    startScreenAction<ActiveSessionsScreenState>(this, busyFlag(), QStringLiteral("sessions.signOutAll"),
                                                 &doSignOutAll);
}

QCoro::Task<> ActiveSessionsScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> ActiveSessionsScreenState::signOutNow(QString sessionId)
{
    return doSignOut(QPointer(this), std::move(sessionId));
}

QCoro::Task<> ActiveSessionsScreenState::signOutAllNow()
{
    return runScreenAction<ActiveSessionsScreenState>(this, busyFlag(), &doSignOutAll);
}

QCoro::Task<> ActiveSessionsScreenState::doLoad(QPointer<ActiveSessionsScreenState> self)
{
    if (!self)
        co_return;
    // Published before the request so the view can show progress. sessions_ is left alone, so the
    // old rows stay visible during a reload and also after a failed one.
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    // No value means the request failed; an empty list is a valid answer and clears the rows.
    std::optional<QList<SessionInfo>> list;
    try {
        list = co_await SessionApi::sessions();
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (list) {
        SessionApi::sortForDisplay(*list);
        self->sessions_ = *list;
    } else {
        self->error_ = QStringLiteral("Could not load your sessions.");
    }
    self->loading_ = false;
    emit self->changed();
}

QCoro::Task<> ActiveSessionsScreenState::doSignOut(QPointer<ActiveSessionsScreenState> self, QString sessionId)
{
    // A second request for the same id is dropped while the first runs. Different ids can be
    // signed out side by side, each with its own entry in the set.
    if (!self || sessionId.isEmpty() || self->signingOut_.contains(sessionId))
        co_return;
    self->signingOut_.insert(sessionId);
    emit self->changed();
    std::optional<RevokeResult> result;
    try {
        result = co_await SessionApi::revokeSession(sessionId);
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (result && result->revoked) {
        MessageService::show(result->pushDelivered
                                 ? QStringLiteral("Signed out — the device was disconnected immediately.")
                                 : QStringLiteral("Signed out — the session will expire shortly."));
        // The mark goes before the reload, so the id is not left in the set if the screen closes
        // while loading.
        self->signingOut_.remove(sessionId);
        emit self->changed();
        co_await doLoad(self);
        co_return;
    }
    MessageService::show(QStringLiteral("Could not sign that session out."));
    self->signingOut_.remove(sessionId);
    emit self->changed();
}

QCoro::Task<> ActiveSessionsScreenState::doSignOutAll(QPointer<ActiveSessionsScreenState> self)
{
    std::optional<RevokeOthersResult> result;
    try {
        result = co_await SessionApi::revokeOtherSessions();
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (result && result->success) {
        // Zero is still a success and gets its own sentence; 1 gives "1 other device", 3 gives "3
        // other devices".
        const int n = result->revokedCount;
        MessageService::show(
            n == 0
                ? QStringLiteral("No other sessions to sign out.")
                : QStringLiteral("Logged out %1 other device%2.").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
    } else {
        MessageService::show(QStringLiteral("Could not log out your other devices. Please try again."));
    }
    // Released before the reload, so the button does not wait for the list. The reload runs after
    // a failed request too.
    self->busy_ = false;
    emit self->changed();
    co_await doLoad(self);
}

}  // namespace casoru
