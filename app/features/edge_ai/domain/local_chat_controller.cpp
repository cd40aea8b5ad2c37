#include "app/features/edge_ai/domain/local_chat_controller.h"

#include <cmath>
#include <exception>

#include "app/core/debug_print.h"
#include "app/core/spawn.h"
#include "app/local_ai/model_manager.h"

namespace casoru {

QString chatRoleText(ChatRole role)
{
    return QStringLiteral("ChatRole.") +
        (role == ChatRole::user ? QStringLiteral("user") : QStringLiteral("assistant"));
}

LocalChatException::LocalChatException(const QString& message)
    : std::runtime_error(("Exception: " + message).toStdString()), message_(message)
{}

QString fmtMb(qint64 mb)
{
    if (mb >= 1024)
        return QString::number(double(mb) / 1024.0, 'f', 1) + QStringLiteral(" GB");
    return QString::number(mb) + QStringLiteral(" MB");
}

std::optional<QString> diagnoseLoadFailure(const QString& failureText, const ModelEntry& entry, const DeviceRamMb& ram)
{
    if (!failureText.toLower().contains(QLatin1String("failed to create engine")))
        return std::nullopt;
    const qint64 need = entry.estimatedRuntimeMb();
    if (ram.freeMb && need > 0 && *ram.freeMb < qint64(std::llround(double(need) * 1.3)))
        return QStringLiteral("This model needs ~") + fmtMb(need) + QStringLiteral(" of RAM to start, but only ") +
            fmtMb(*ram.freeMb) +
            QStringLiteral(" is currently free. Close other apps and try again, or pick a smaller model.");
    if (ram.totalMb && need > 0 && *ram.totalMb < need)
        return QStringLiteral("This model needs ~") + fmtMb(need) +
            QStringLiteral(" of RAM but this device only has ") + fmtMb(*ram.totalMb) +
            QStringLiteral(" total. Pick a smaller model.");
    if (entry.modelType == CatalogModelType::qwen)
        return QStringLiteral(
            "This Qwen model could not initialise on this Windows device. The same model usually loads fine on "
            "Windows desktops and laptops, but tablets with weaker CPUs (Atom / Celeron) or ARM64 Windows tablets "
            "often lack the vector instructions the engine expects. Try a Gemma model (e.g. Gemma 3 1B IT) \u2014 "
            "Gemma uses simpler kernels that work across Windows hardware.");
    return QStringLiteral(
        "This model could not load on this Windows device. The model file may be corrupt \u2014 try delete and "
        "re-download \u2014 but if the error returns, the device probably lacks CPU support for this model "
        "(common on Atom / Celeron / ARM64 tablets). Try a Gemma model from the list.");
}

LocalChatController::LocalChatController(ModelManager& manager, QObject* parent)
    : LocalChatController(Opener([&manager](ModelEntry entry) { return manager.open(std::move(entry)); }), parent)
{}

LocalChatController::LocalChatController(Opener opener, QObject* parent) : QObject(parent), opener_(std::move(opener))
{}

LocalChatController::~LocalChatController()
{
    disposeSession();
}

void LocalChatController::disposeSession()
{
    if (releasing_)
        return;
    releasing_ = true;
    // The token stream and chat handle of an open session would be cancelled
    // here; no runtime of this build hands one out.
    model_.reset();
    activeEntry_.reset();
    releasing_ = false;
}

QCoro::Task<> LocalChatController::activate(ModelEntry entry, std::optional<QString> systemInstruction,
                                            ActivateOptions options)
{
    disposeSession();
    activeEntry_.reset();
    lastError_.reset();
    emit changed();
    if (!entry.platforms.isEmpty() && !entry.platforms.contains(QLatin1String(kPlatform))) {
        const QString refusal = entry.name + QStringLiteral(" is not supported on ") + QLatin1String(kPlatform) +
            QStringLiteral(". Pick a different model.");
        lastError_ = refusal;
        emit changed();
        throw LocalChatException(refusal);
    }
    tools_ = std::move(options.tools);
    supportsFunctionCalls_ = options.supportsFunctionCalls;
    systemInstruction_ = std::move(systemInstruction);
    QPointer<LocalChatController> self(this);
    // The opener outlives a controller disposed while it runs.
    const Opener opener = opener_;
    std::exception_ptr failure;
    std::optional<InferenceModel> opened;
    try {
        opened = co_await opener(entry);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        if (self)
            self->model_ = opened;
        co_return;
    }
    const QString text = describeException(failure);
    if (self) {
        self->lastError_ = text;
        emit self->changed();
    }
    std::optional<QString> diagnosis;
    if (text.toLower().contains(QLatin1String("failed to create engine"))) {
        const DeviceRamMb ram = co_await probeDeviceRamMb();
        diagnosis = diagnoseLoadFailure(text, entry, ram);
    }
    if (!diagnosis)
        std::rethrow_exception(failure);
    throw LocalChatException(text + QStringLiteral("\n\n") + *diagnosis);
}

QCoro::Task<> LocalChatController::sendText(QString text)
{
    // No session is ever open on this build to take the text.
    Q_UNUSED(text);
    co_return;
}

QCoro::Task<> LocalChatController::stop()
{
    generating_ = false;
    emit changed();
    co_return;
}

QCoro::Task<> LocalChatController::reset()
{
    messages_.clear();
    emit changed();
    co_return;
}

QCoro::Task<> LocalChatController::closeSession()
{
    disposeSession();
    co_return;
}

}  // namespace casoru
