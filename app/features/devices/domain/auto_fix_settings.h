#pragma once
// The user's "Auto-fix devices" choice, kept on this computer for every
// account. It is stored and shown only.

#include <QString>

namespace casoru {

class AutoFixSettings {
public:
    static constexpr const char* kKey = "provisioning_auto_fix_enabled";
    static bool isEnabled();
    static void setEnabled(bool enabled);
};

}  // namespace casoru
