#pragma once
// Remote input on X11 through the XTest extension, on the display named by
// $DISPLAY. Positions address the primary monitor (RandR), or the whole
// default screen when the server names no monitor.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QRect>

#include "runner/input_sink.h"

typedef struct _XDisplay Display;
class QTimer;

namespace runner {

class X11InputSink : public InputSink {
public:
    // Characters that no key of the layout yields are typed through spare
    // keycodes borrowed for the keystroke. They are handed back once no
    // text has been typed for `restoreDelay`: other programs read the new
    // mapping asynchronously, and handing a key back at once could let one
    // of them read the keystroke with the old mapping.
    explicit X11InputSink(std::chrono::milliseconds restoreDelay = std::chrono::milliseconds(1000));
    ~X11InputSink() override;

    bool ready() override;
    std::optional<QSizeF> primaryScreenSize() override;
    void perform(const InputStep& step) override;

    // Hands every borrowed keycode back now.
    void restoreKeyboardMapping();

private:
    struct Spare {
        int keycode = 0;
        unsigned long keysym = 0;  // what it carries now; 0 while free
        std::uint64_t lastUse = 0;
    };

    bool open();
    QRect primaryMonitor();
    void refreshKeymap();
    void clickButton(unsigned button, int times);
    void key(char16_t unit, bool press);
    void type(char32_t codepoint);
    // A key of the layout that yields `sym` (0 when none); borrowed keys do not count.
    int layoutKeycode(unsigned long sym);
    // A spare keycode carrying `sym`, borrowed now if needed (0 when none is left).
    int borrowSpare(unsigned long sym);
    void findSpares();

    std::chrono::milliseconds restoreDelay_;
    std::unique_ptr<QTimer> restoreTimer_;
    Display* display_ = nullptr;
    bool triedOpen_ = false;
    bool hasXTest_ = false;
    bool hasMonitors_ = false;
    bool sparesSearched_ = false;
    std::vector<Spare> spares_;
    std::uint64_t useCounter_ = 0;
    char16_t pendingHighSurrogate_ = 0;
    int wheelVertical_ = 0;  // wheel units not yet sent as a notch
    int wheelHorizontal_ = 0;
    // The keycode each held character's key went down on.
    std::map<char16_t, int> pressedKeys_;
};

// The X keysym that carries a Unicode character: the legacy keysym where
// one exists (what layouts use), else the Unicode keysym. 0 for characters
// no key can carry (other control characters, lone surrogates).
unsigned long keysymForCodepoint(char32_t codepoint);

}  // namespace runner
