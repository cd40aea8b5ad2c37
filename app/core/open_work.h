#pragma once
// Work that is awaited and has to end before a root's services go.
//
// A coroutine suspended on an exchange that never completes (a reply of a
// manager that is destroyed, a socket that no event loop serves any more) is
// never resumed, and its frame, with everything it holds, is lost. Whatever
// holds such exchanges derives from OpenWork; the application's root ends the
// work of everything made under it (`endAllOf`) while all its services are
// still alive, so each suspended coroutine resumes with an error and runs to
// its end.

namespace casoru {

class ServiceRegistry;

class OpenWork {
public:
    // Belongs to the root current on this thread now.
    OpenWork();
    virtual ~OpenWork();
    OpenWork(const OpenWork&) = delete;
    OpenWork& operator=(const OpenWork&) = delete;

    // Ends what is open (each awaiting coroutine fails, now or through the
    // event queue) and answers how much that was.
    virtual int endOpenWork() = 0;

    // Ends the open work of everything of this thread made while `registry`
    // was the current root (other roots keep theirs). Safe when ending one
    // destroys another.
    static int endAllOf(const ServiceRegistry* registry);

private:
    const ServiceRegistry* registry_;
};

}  // namespace casoru
