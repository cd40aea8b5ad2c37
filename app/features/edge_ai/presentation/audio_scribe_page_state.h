#pragma once
// The logic of AudioScribePage.qml: an audio-capable language model chosen
// on the page opens through a LocalChatController under the task's default
// prompt. On this system the on-device runtime refuses every model, so the
// page stays on its model list and shows the refusal as a notice of 6 s
// ("Could not load <name>", a line break, the failure).

#include <QtQml/qqmlregistration.h>

#include "app/features/edge_ai/presentation/local_chat_pages.h"

namespace casoru {

class AudioScribePageState : public casoru::LocalModelPageState {
    Q_OBJECT
    QML_ELEMENT
public:
    static constexpr qint64 kNoticeMs = 6000;
    using LocalModelPageState::LocalModelPageState;
    ModelTask task() const override { return ModelTask::audioScribe; }
    qint64 noticeMs() const override { return kNoticeMs; }

protected:
    // The model in use stays until another one has opened.
    bool keepsHeldDuringAttempt() const override { return true; }
};

}  // namespace casoru
