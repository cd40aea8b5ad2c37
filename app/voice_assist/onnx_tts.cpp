/*
 * Makes install return whatever isInstalled answers, so the two cannot disagree; its three
 * arguments are unnamed and unread.
 */
#include "app/voice_assist/onnx_tts.h"

namespace casoru {

QCoro::Task<bool> OnnxTts::isInstalled()
{
    co_return false;
}

QCoro::Task<bool> OnnxTts::install(QString, QString, std::function<void(int)>)
{
    const bool installed = co_await isInstalled();
    co_return installed;
}

QCoro::Task<> OnnxTts::remove()
{
    co_return;
}

}  // namespace casoru
