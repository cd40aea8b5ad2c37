/*
 * Shows one notice at a time and reports those that read like errors. showFor and showDanger drop
 * the text when no host is attached; otherwise present() sets the state QML reads and starts the
 * single-shot timer that ends in dismiss(). After that the word lists choose the breadcrumb level
 * and, unless the caller decided, whether the text is reported. Texts given to showWhenHosted too
 * early are collected and shown together by attachHost.
 */
#include "app/observability/message_service.h"

#include <QQmlEngine>
#include <QStringList>

#include "app/core/clock.h"
#include "app/core/service_registry.h"
#include "app/observability/app_errors.h"

namespace casoru {

namespace {

const QStringList& successWords()
{
    // Entries are searched for as substrings of lower-cased text, so each must be written in lower
    // case.
    static const QStringList words = {
        QStringLiteral("success"),       QStringLiteral("updated"),      QStringLiteral("saved"),
        QStringLiteral("sent"),          QStringLiteral("done"),         QStringLiteral("added"),
        QStringLiteral("removed"),       QStringLiteral("copied"),       QStringLiteral("enabled"),
        QStringLiteral("disabled"),      QStringLiteral("welcome"),      QStringLiteral("in use"),
        QStringLiteral("now uses"),      QStringLiteral("is now"),       QStringLiteral("deleted"),
        QStringLiteral("created"),       QStringLiteral("applied"),      QStringLiteral("via cloud"),
        QStringLiteral("answering via"), QStringLiteral("answered via"), QStringLiteral("using cloud"),
    };
    return words;
}

const QStringList& errorWords()
{
    static const QStringList words = {
        QStringLiteral("error"),      QStringLiteral("failed"),      QStringLiteral("fail"),
        QStringLiteral("could not"),  QStringLiteral("couldn't"),    QStringLiteral("unable"),
        QStringLiteral("offline"),    QStringLiteral("unavailable"), QStringLiteral("no internet"),
        QStringLiteral("timeout"),    QStringLiteral("too long"),    QStringLiteral("problem"),
        QStringLiteral("denied"),     QStringLiteral("invalid"),     QStringLiteral("wrong"),
        QStringLiteral("not found"),  QStringLiteral("rejected"),    QStringLiteral("didn't"),
        QStringLiteral("try again"),  QStringLiteral("unauthor"),    QStringLiteral("expired"),
        QStringLiteral("disconnect"),
    };
    return words;
}

bool containsAny(const QString& lower, const QStringList& words)
{
    for (const QString& w : words) {
        if (lower.contains(w))
            return true;
    }
    return false;
}

}  // namespace

MessageService::MessageService(QObject* parent) : QObject(parent) {}

MessageService* MessageService::instance()
{
    return &ServiceRegistry::current().get<MessageService>();
}

// Success words are tested first and win: "Device removed, try again" is no error because of
// "removed", while "Could not load" holds no success word and counts as one.
bool MessageService::looksLikeError(const QString& text)
{
    const QString lower = text.toLower();
    if (containsAny(lower, successWords()))
        return false;
    return containsAny(lower, errorWords());
}

void MessageService::attachHost(QObject* host)
{
    if (host_ == host)
        return;
    // Without this, the later destruction of the previous host would dismiss a notice shown on the
    // new one.
    if (host_)
        disconnect(host_, nullptr, this, nullptr);
    host_ = host;
    // Qt clears QPointers before it emits destroyed, so hasHost() already answers false when
    // hostChanged goes out here.
    if (host)
        connect(host, &QObject::destroyed, this, [this] {
            dismiss();
            emit hostChanged();
        });
    emit hostChanged();
    if (host && !waiting_.isEmpty()) {
        // Both waiting fields are emptied as they are read, so a host attached later does not show
        // the same texts again.
        const QString text = std::exchange(waiting_, {}).join(QLatin1Char(' '));
        show(text, std::exchange(waitingReport_, std::nullopt));
    }
}

void MessageService::showWhenHosted(const QString& text, std::optional<bool> report)
{
    MessageService* self = instance();
    if (self->host_) {
        show(text, report);
        return;
    }
    if (self->waiting_.contains(text))
        return;
    self->waiting_ << text;
    // All waiting texts share one choice: a true from any of them wins, so false followed by true
    // gives true. If none gave a value it stays empty and the joined text decides.
    if (report.has_value())
        self->waitingReport_ = self->waitingReport_.value_or(false) || *report;
}

void MessageService::show(const QString& text, std::optional<bool> report)
{
    showFor(text, kNoticeDurationMs, report);
}

void MessageService::showFor(const QString& text, qint64 durationMs, std::optional<bool> report)
{
    MessageService* self = instance();
    if (!self->host_)
        return;
    // A notice that cannot be read is no notice.
    self->present(text, false, durationMs > 0 ? durationMs : kNoticeDurationMs);
    const bool errorLike = looksLikeError(text);
    AppErrors::breadcrumb(text, errorLike ? ReportLevel::warning : ReportLevel::info);
    // An explicit true or false overrides the wording; the breadcrumb above is left either way.
    if (report.value_or(errorLike))
        AppErrors::message(text, QStringLiteral("ui.snackbar"), ReportLevel::error);
}

void MessageService::showDanger(const QString& text, std::optional<bool> report)
{
    MessageService* self = instance();
    if (!self->host_)
        return;
    self->present(text, true);
    const bool errorLike = looksLikeError(text);
    AppErrors::breadcrumb(text, errorLike ? ReportLevel::warning : ReportLevel::info);
    if (report.value_or(errorLike))
        AppErrors::message(text, QStringLiteral("ui.snackbar"), ReportLevel::error);
}

void MessageService::showError(const QString& text, const CapturedError& error, const QString& stack)
{
    // Passing false keeps the text from being reported as well, since the error itself is reported
    // next. That report goes out even when no host is attached and the notice is dropped.
    show(text, false);
    AppErrors::report(error, QStringLiteral("ui.error"), {{"msg", text.toStdString()}}, ReportLevel::error, stack);
}

void MessageService::present(const QString& text, bool danger, qint64 durationMs)
{
    // The timer is created with the first notice and reused by later ones, so there is never a
    // second one that could dismiss a newer notice early.
    if (!timer_) {
        timer_ = new ClockTimer(this);
        timer_->setSingleShot(true);
        connect(timer_, &ClockTimer::timeout, this, &MessageService::dismiss);
    }
    text_ = text;
    danger_ = danger;
    visible_ = true;
    ++serial_;
    timer_->start(durationMs);
    emit noticeChanged();
}

void MessageService::dismiss()
{
    if (timer_)
        timer_->stop();
    // With nothing on screen no signal is sent, so calling this repeatedly is harmless.
    if (!visible_ && text_.isEmpty())
        return;
    visible_ = false;
    text_.clear();
    emit noticeChanged();
}

// The service outlives every engine, and every engine (one per test
// window) reaches the same one; no engine may delete it.
MessageService* MessageServiceSingleton::create(QQmlEngine*, QJSEngine*)
{
    MessageService* s = MessageService::instance();
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

}  // namespace casoru
