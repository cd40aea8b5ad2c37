/*
 * Fetches the pending support code once per load and then counts its life down locally, without
 * asking the service again. load() and loadNow() share the static doLoad(), which wipes the
 * previous answer, takes the new one and fixes an expiry instant on the app clock. The one-second
 * timer does not count anything: tick() re-emits changed(), and the readers work out the remaining
 * time afresh from that instant.
 */
#include "app/features/support/presentation/support_access_code_screen_state.h"

#include <exception>

#include "app/core/clock.h"
#include "app/core/screen_action.h"
#include "app/core/service_registry.h"
#include "app/features/support/data/support_access_api.h"
#include "app/observability/message_service.h"
#include "app/platform/secret_clipboard.h"
#include "app/shared/models/device_models.h"
#include "app/shared/services/api_response.h"

namespace casoru {

namespace {

// Rethrows to sort the failure by type; the two specific handlers must stand before the
// std::exception one, which would catch them first if they derive from it.
QString supportCodeFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        return e.toString();
    } catch (const JsonTypeError&) {
        return QStringLiteral("The answer could not be read.");
    } catch (const std::exception& e) {
        QString text = QString::fromUtf8(e.what());
        const qsizetype at = text.indexOf(QLatin1String("Exception: "));
        // 11 is the length of "Exception: "; the first occurrence goes, so "Exception: no route"
        // becomes "no route".
        if (at >= 0)
            text.remove(at, 11);
        return text.isEmpty() ? QStringLiteral("Something went wrong.") : text;
    } catch (...) {
        return QStringLiteral("Something went wrong.");
    }
}

}  // namespace

SupportAccessCodeScreenState::SupportAccessCodeScreenState(QObject* parent)
    : QObject(parent), timer_(new ClockTimer(this))
{
    timer_->setInterval(1000);
    connect(timer_, &ClockTimer::timeout, this, &SupportAccessCodeScreenState::tick);
}

void SupportAccessCodeScreenState::componentComplete()
{
    // QML has assigned the declared properties by now, so autoLoad_ holds the value written in the
    // screen rather than its default.
    if (autoLoad_)
        load();
}

QString SupportAccessCodeScreenState::grouped(const QString& code)
{
    if (code.size() != 6)
        return code;
    return code.left(3) + QLatin1Char(' ') + code.mid(3);
}

QString SupportAccessCodeScreenState::countdown(qint64 seconds)
{
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

int SupportAccessCodeScreenState::remainingSeconds() const
{
    if (code_.isEmpty())
        return 0;
    const qint64 leftMs = expiresAtMs_ - Clock::instance().nowMs();
    // Rounds up, so 1 ms left gives (1 + 999) / 1000 = 1 second, and 0 appears only once the
    // instant is reached.
    return leftMs <= 0 ? 0 : static_cast<int>((leftMs + 999) / 1000);
}

QString SupportAccessCodeScreenState::expiryText() const
{
    const int left = remainingSeconds();
    if (left <= 0)
        return QStringLiteral("Expired — pull down to refresh");
    return QStringLiteral("Expires in ") + countdown(left);
}

void SupportAccessCodeScreenState::load()
{
    startScreenAction<SupportAccessCodeScreenState>(this, QStringLiteral("supportCode.load"), &doLoad);
}

QCoro::Task<> SupportAccessCodeScreenState::loadNow()
{
    return doLoad(QPointer(this));
}

QCoro::Task<> SupportAccessCodeScreenState::doLoad(QPointer<SupportAccessCodeScreenState> self)
{
    if (!self)
        co_return;
    self->loading_ = true;
    self->error_.clear();
    emit self->changed();
    std::optional<SupportAccessCode> pending;
    std::exception_ptr failure;
    try {
        pending = co_await SupportAccessApi::pendingCode();
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may have been destroyed during the wait; nothing of it may be touched before this
    // test.
    if (!self)
        co_return;
    self->timer_->stop();
    self->loading_ = false;
    self->code_.clear();
    self->requestedBy_.clear();
    self->reason_.clear();
    self->expiresAtMs_ = 0;
    // With neither a failure nor a code, both texts stay empty: the screen is then neither failed
    // nor showing a code.
    if (failure) {
        self->error_ = supportCodeFailureText(failure);
    } else if (pending && !pending->code.isEmpty()) {
        self->code_ = pending->code;
        self->requestedBy_ = pending->requestedBy;
        self->reason_ = pending->reason;
        self->expiresAtMs_ = Clock::instance().nowMs() + pending->expiresInSeconds * 1000;
        if (self->remainingSeconds() > 0)
            self->timer_->start();
    }
    emit self->changed();
}

void SupportAccessCodeScreenState::tick()
{
    if (remainingSeconds() <= 0)
        timer_->stop();
    emit changed();
}

void SupportAccessCodeScreenState::copyCode()
{
    if (!canCopy())
        return;
    // Copies the code without the display blank.
    if (ServiceRegistry::current().get<SecretClipboard>().copy(code_))
        MessageService::show(QStringLiteral("Code copied"), false);
}

}  // namespace casoru
