#pragma once
// One-line notices at the bottom of the window. A new notice replaces the
// one on screen (there is never a queue) and goes away after 4 s, or after
// the time its caller gives (a short confirmation, a long failure). A notice
// that reads like an error leaves a warning breadcrumb and is reported with
// the place tag "ui.snackbar".
//
//   MessageService::show("Saved");                      // reported only if it reads like an error
//   MessageService::show("Device offline", false);      // breadcrumb only, never reported
//   MessageService::showError("Could not load", e);     // shown, and the error reported as "ui.error"
//
// Notices appear only once a host (the root screen) has attached itself;
// before that they are dropped silently, except those given through
// showWhenHosted, which wait for it. The shell binds to the QML
// singleton MessageService (module Casoru): `text`, `visible` and `serial`
// (raised for every new notice, so a repeated text still restarts the view).

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqml.h>

#include <optional>

#include "app/observability/error_kind.h"

class QJSEngine;
class QQmlEngine;

namespace casoru {

class ClockTimer;

class MessageService : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY noticeChanged)
    Q_PROPERTY(bool visible READ isVisible NOTIFY noticeChanged)
    Q_PROPERTY(int serial READ serial NOTIFY noticeChanged)
    Q_PROPERTY(bool danger READ isDanger NOTIFY noticeChanged)
    Q_PROPERTY(bool hasHost READ hasHost NOTIFY hostChanged)
public:
    static constexpr qint64 kNoticeDurationMs = 4000;

    static MessageService* instance();
    // Made by the application's root (app/app_services.cpp). Not default-made:
    // a QML singleton type that is would be made by QML instead of asked for.
    explicit MessageService(QObject* parent);

    // report: true always reports, false never does, none reports when the
    // text reads like an error.
    static void show(const QString& text, std::optional<bool> report = std::nullopt);
    // Like show(), for durationMs instead of the usual 4 s.
    static void showFor(const QString& text, qint64 durationMs, std::optional<bool> report = std::nullopt);
    static void showError(const QString& text, const CapturedError& error, const QString& stack = {});
    // Like show(), on a red background (a refused save).
    static void showDanger(const QString& text, std::optional<bool> report = std::nullopt);
    // Like show(), but a notice given before any host attached waits for the
    // first host instead of being dropped (what start-up found before the
    // window was up). Several waiting notices are shown as one.
    static void showWhenHosted(const QString& text, std::optional<bool> report = std::nullopt);

    // The root screen attaches itself; notices show while it exists.
    Q_INVOKABLE void attachHost(QObject* host);
    // Closes the notice on screen (the user dismissed it).
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void showNotice(const QString& text) { show(text); }
    Q_INVOKABLE void showNoticeFor(const QString& text, int durationMs) { showFor(text, durationMs); }

    QString text() const { return text_; }
    bool isVisible() const { return visible_; }
    int serial() const { return serial_; }
    bool isDanger() const { return danger_; }
    bool hasHost() const { return !host_.isNull(); }

    // Whether a notice text reads like an error: no when it holds a success
    // word, else yes when it holds an error word.
    static bool looksLikeError(const QString& text);

signals:
    void noticeChanged();
    void hostChanged();

private:
    void present(const QString& text, bool danger = false, qint64 durationMs = kNoticeDurationMs);

    QPointer<QObject> host_;
    ClockTimer* timer_ = nullptr;
    QString text_;
    QStringList waiting_;
    std::optional<bool> waitingReport_;
    bool visible_ = false;
    bool danger_ = false;
    int serial_ = 0;
};

// QML's `MessageService` singleton: the one instance the application owns, which
// every engine reaches and none deletes. (A singleton class QML could
// construct itself would get a new one per engine instead.)
struct MessageServiceSingleton {
    Q_GADGET
    QML_FOREIGN(casoru::MessageService)
    QML_NAMED_ELEMENT(MessageService)
    QML_SINGLETON
public:
    static MessageService* create(QQmlEngine*, QJSEngine*);
};

}  // namespace casoru
