#pragma once
// The one door to the user's default browser (or the handler the desktop
// registers for a scheme). Tests install a recording opener instead.

#include <QUrl>

namespace casoru {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Hands the address to the desktop; answers whether it was taken.
    virtual bool openUrl(const QUrl& url) = 0;

    // The opener in force: the desktop's, unless one was installed.
    static UrlOpener& instance();
    // Installs an opener (not owned); nullptr restores the desktop's.
    static void setInstance(UrlOpener* opener);
};

// Linux: QDesktopServices, which asks xdg-open / the portal.
class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override;
};

}  // namespace casoru
