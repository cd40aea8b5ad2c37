#pragma once
// Remote input on X11 through the XTest extension, on the default screen of
// the display named by $DISPLAY.

#include <cstdint>
#include <optional>

#include "runner/input_sink.h"

typedef struct _XDisplay Display;

namespace runner {

class X11InputSink : public InputSink {
public:
    X11InputSink() = default;
    ~X11InputSink() override;

    bool ready() override;
    std::optional<QSizeF> primaryScreenSize() override;
    void perform(const InputStep& step) override;

private:
    bool open();
    void clickButton(unsigned button, int times);
    void key(char16_t unit, bool press);
    void type(char16_t unit);
    // A keycode with no symbols, borrowed to type characters no key yields.
    int spareKeycode();
    void releaseSpare();

    Display* display_ = nullptr;
    bool triedOpen_ = false;
    bool hasXTest_ = false;
    int spare_ = 0;
    bool spareMapped_ = false;
    int wheelVertical_ = 0;    // wheel units not yet sent as a notch
    int wheelHorizontal_ = 0;
};

// The X keysym for a UTF-16 unit, as a key that yields it would carry.
unsigned long keysymForUnit(char16_t unit);

}  // namespace runner
