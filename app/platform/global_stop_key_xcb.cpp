#include "app/platform/global_stop_key.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

#include "app/core/debug_print.h"

namespace casoru {

namespace {

constexpr xcb_keysym_t kGlobalStopKeysymEscape = 0xff1b;
// The key counts whatever Caps Lock and Num Lock (Mod2) are.
constexpr uint16_t kGlobalStopLockVariants[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
constexpr uint16_t kGlobalStopModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

xcb_keycode_t globalStopKeycodeOf(xcb_connection_t* c, xcb_keysym_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int per = reply->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    for (int i = 0; i < count && !found; ++i)
        for (int j = 0; j < per; ++j)
            if (syms[i * per + j] == keysym) {
                found = xcb_keycode_t(setup->min_keycode + i);
                break;
            }
    std::free(reply);
    return found;
}

}  // namespace

struct GlobalStopKey::X {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_keycode_t keycode = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~X()
    {
        notifier.reset();
        if (connection) {
            for (const uint16_t extra : kGlobalStopLockVariants)
                xcb_ungrab_key(connection, keycode, root, kGlobalStopModifiers | extra);
            xcb_flush(connection);
            xcb_disconnect(connection);
        }
    }
};

GlobalStopKey::GlobalStopKey(QObject* parent) : QObject(parent) {}

GlobalStopKey::~GlobalStopKey() = default;

bool GlobalStopKey::armed() const
{
    return x_ != nullptr;
}

bool GlobalStopKey::arm()
{
    if (x_)
        return true;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    auto x = std::make_unique<X>();
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        debugPrint(QStringLiteral("[RemoteControl] no X display for the stop key"));
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    x->root = it.data->root;
    x->keycode = globalStopKeycodeOf(c, kGlobalStopKeysymEscape);
    if (!x->keycode) {
        xcb_disconnect(c);
        debugPrint(QStringLiteral("[RemoteControl] the keyboard has no Escape key for the stop key"));
        return false;
    }
    bool grabbed = true;
    for (const uint16_t extra : kGlobalStopLockVariants) {
        xcb_generic_error_t* error =
            xcb_request_check(c,
                              xcb_grab_key_checked(c, 1, x->root, kGlobalStopModifiers | extra, x->keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (error) {
            grabbed = grabbed && extra != 0;  // only the plain combination must be ours
            std::free(error);
        }
    }
    x->connection = c;
    if (!grabbed) {
        debugPrint(QStringLiteral("[RemoteControl] another program holds ") + QLatin1String(kDescription));
        return false;  // x goes, closing the connection
    }
    x->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    connect(x->notifier.get(), &QSocketNotifier::activated, this, &GlobalStopKey::readEvents);
    x_ = std::move(x);
    return true;
}

void GlobalStopKey::disarm()
{
    x_.reset();
}

void GlobalStopKey::readEvents()
{
    if (!x_)
        return;
    bool hit = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(x_->connection)) {
        if ((event->response_type & ~0x80) == XCB_KEY_PRESS &&
            reinterpret_cast<xcb_key_press_event_t*>(event)->detail == x_->keycode)
            hit = true;
        std::free(event);
    }
    if (xcb_connection_has_error(x_->connection)) {
        debugPrint(QStringLiteral("[RemoteControl] the X display of the stop key went away"));
        x_->notifier->setEnabled(false);
    }
    if (hit)
        emit pressed();
}

}  // namespace casoru
