#pragma once
// The operating system's input queue, as the remote-input channel needs it.

#include <optional>

#include <QSizeF>

#include "runner/remote_input_rules.h"

namespace runner {

class InputSink {
public:
    virtual ~InputSink() = default;
    // False when no input can be delivered (no display reachable).
    virtual bool ready() = 0;
    // The primary screen's size in pixels, when known.
    virtual std::optional<QSizeF> primaryScreenSize() = 0;
    // Performs one step; a step that cannot be delivered is dropped.
    virtual void perform(const InputStep& step) = 0;
};

}  // namespace runner
