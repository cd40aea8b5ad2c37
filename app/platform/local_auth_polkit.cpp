#include "app/platform/local_auth_polkit.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <qcoro/qcoroprocess.h>

#include "app/core/debug_print.h"
#include "app/core/service_registry.h"

namespace casoru {

namespace {

// pkcheck answers 0 when authorised, 1 when not, 2 when the user dismissed
// the prompt, 3 and above on errors (unknown action, no agent...).
constexpr int pkcheckAuthorized = 0;
constexpr int pkcheckNotAuthorized = 1;
constexpr int pkcheckDismissed = 2;

}  // namespace

LocalAuth& LocalAuth::instance()
{
    return ServiceRegistry::current().get<LocalAuth>();
}

std::unique_ptr<LocalAuth> LocalAuth::setInstance(std::unique_ptr<LocalAuth> auth)
{
    return ServiceRegistry::current().replace<LocalAuth>(std::move(auth));
}

PolkitLocalAuth::PolkitLocalAuth(QString pkcheck, QString pkaction)
    : pkcheck_(std::move(pkcheck)), pkaction_(std::move(pkaction))
{}

QCoro::Task<bool> PolkitLocalAuth::isDeviceSupported()
{
    const QString pkactionPath = QStandardPaths::findExecutable(pkaction_);
    if (pkactionPath.isEmpty() || QStandardPaths::findExecutable(pkcheck_).isEmpty())
        co_return false;
    QProcess process;
    process.setProgram(pkactionPath);
    process.setArguments({QStringLiteral("--action-id"), QString::fromLatin1(actionId)});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(5));
    if (!finished) {
        process.kill();
        co_return false;
    }
    co_return process.exitStatus() == QProcess::NormalExit&& process.exitCode() == 0;
}

QCoro::Task<bool> PolkitLocalAuth::canCheckBiometrics()
{
    co_return false;
}

QCoro::Task<QStringList> PolkitLocalAuth::enrolledBiometrics()
{
    co_return QStringList{};
}

QCoro::Task<bool> PolkitLocalAuth::authenticate(QString reason, bool biometricOnly)
{
    // The agent shows the action's own message; the reason stays in our log.
    debugPrint(QStringLiteral("[LocalAuth] prompt: %1").arg(reason));
    if (biometricOnly)
        co_return false;
    const bool supported = co_await isDeviceSupported();
    if (!supported)
        throw LocalAuthError("no local authentication available");
    QProcess process;
    process.setProgram(QStandardPaths::findExecutable(pkcheck_));
    process.setArguments({QStringLiteral("--action-id"), QString::fromLatin1(actionId), QStringLiteral("--process"),
                          QString::number(QCoreApplication::applicationPid()),
                          QStringLiteral("--allow-user-interaction")});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // The user may take a while at the prompt.
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::minutes(5));
    if (!finished) {
        process.kill();
        co_return false;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        throw LocalAuthError("pkcheck did not finish normally");
    const int code = process.exitCode();
    if (code == pkcheckAuthorized)
        co_return true;
    if (code == pkcheckNotAuthorized || code == pkcheckDismissed)
        co_return false;
    throw LocalAuthError("pkcheck failed with exit code " + std::to_string(code));
}

}  // namespace casoru
