#pragma once
// Stands in for the desktop's browser: keeps every address it was asked to
// open, and installs itself while it lives.

#include <QList>
#include <QUrl>

#include "app/platform/url_opener.h"

namespace casoru::testing {

class RecordingUrlOpener final : public UrlOpener {
public:
    RecordingUrlOpener() { UrlOpener::setInstance(this); }
    ~RecordingUrlOpener() override { UrlOpener::setInstance(nullptr); }

    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return accept;
    }

    QList<QUrl> opened;
    bool accept = true;  // false: the desktop has no browser
};

}  // namespace casoru::testing
