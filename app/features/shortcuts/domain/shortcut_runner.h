#pragma once
// Runs a shortcut's steps one after another and sums up what they said in
// one sentence. Device steps go through the voice command engine, so a
// shortcut switches sockets exactly as a spoken command does; a step that
// opens a screen ends the run.
//
//   ShortcutRunResult r = co_await ShortcutRunner::instance().run(shortcut);
//   // r.ok: some step worked; r.spoken: "Turned off Desk lamp. Opening."
//   co_await runner.runById("sc_2", {.announce = false, .showBanner = false});  // the car
//
// A message step goes out over the direct-message hub as the signed-in user,
// addressed to the step's recipient. Nothing here throws to the caller:
// failures are sentences.

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/features/shortcuts/data/user_shortcut.h"
#include "app/shared/models/device_models.h"

namespace casoru {

class Announcer;
class DMSSignalRService;
class IotCommandService;
class ShortcutStore;

struct ShortcutRunResult {
    bool ok = false;
    QString spoken;
    bool navigated = false;
    bool operator==(const ShortcutRunResult&) const = default;
};

struct ShortcutRunOptions {
    bool announce = true;
    bool showBanner = true;
};

class ShortcutRunner : public QObject {
    Q_OBJECT
public:
    static constexpr int kSpokenMax = 280;
    static constexpr int kSpokenMinCut = 140;

    ShortcutRunner(ShortcutStore& store, IotCommandService& devices, DMSSignalRService& messages, Announcer& announcer,
                   QObject* parent = nullptr);
    static ShortcutRunner& instance();

    QCoro::Task<ShortcutRunResult> runById(QString id, ShortcutRunOptions options = {});
    QCoro::Task<ShortcutRunResult> run(UserShortcut shortcut, ShortcutRunOptions options = {});

    // The plug a device step means: by id first, then by name ignoring case.
    static std::optional<ExtensionModel> findDevice(const QList<ExtensionModel>& plugs, const ShortcutAction& action);
    static std::optional<SocketModel> findSocket(const ExtensionModel& plug, const ShortcutAction& action);
    static QString notFound(const std::optional<QString>& name);

private:
    QCoro::Task<ShortcutRunResult> runAction(ShortcutAction action);
    ShortcutRunResult navigate(const QString& route, const QString& text);
    QCoro::Task<ShortcutRunResult> askAssistant(QString question);
    QCoro::Task<ShortcutRunResult> sendMessage(ShortcutAction action);

    ShortcutStore& store_;
    IotCommandService& devices_;
    DMSSignalRService& messages_;
    Announcer& announcer_;
};

}  // namespace casoru
