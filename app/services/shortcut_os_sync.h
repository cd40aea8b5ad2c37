#pragma once
// Keeps the operating system's shortcut tiles in step with the user's
// shortcuts. The desktop has no home-screen tiles, so initialising only
// marks the sync as set up; it is started once by start-up.

namespace casoru {

class ShortcutOsSync {
public:
    static ShortcutOsSync& instance();
    // Sets up once; a second call does nothing.
    void initialize();
    bool isInitialized() const { return initialized_; }
    int syncCount() const { return syncs_; }

private:
    bool initialized_ = false;
    int syncs_ = 0;
};

}  // namespace casoru
