#pragma once
// The application's folders. Every file the application keeps lives under one
// of these; nothing builds these paths by hand.
//
//   AppPaths::supportDir()    private data (preferences, secure-store fallback,
//                             diagnostics): ~/.local/share/casoru, mode 0700
//   AppPaths::documentsDir()  the user's documents folder itself
//   AppPaths::temporaryDir()  the system temporary folder
//   AppPaths::cacheDir()      ~/.cache/casoru, mode 0700
//
// Tests (and child processes they start) redirect all four below one root:
//   AppPaths::setTestRoot("/tmp/x");   or the environment CASORU_TEST_APP_ROOT=/tmp/x
// which gives /tmp/x/support, /tmp/x/documents, /tmp/x/tmp and /tmp/x/cache.
// Folders are created on first use; support and cache are readable only by the user.

#include <QString>
#include <QStringList>

namespace casoru {

class AppPaths {
public:
    static QString supportDir();
    static QString documentsDir();
    static QString temporaryDir();
    static QString cacheDir();

    // An empty root removes the override (the environment variable still applies).
    static void setTestRoot(const QString& root);
    static QString testRoot();

    // Creates dir (and parents) and restricts it to the user; answers false on failure.
    static bool ensurePrivateDir(const QString& dir);

    // Takes group and other access away from everything under the private
    // folders (support and cache): a file left 0644 or a folder 0755 by an
    // older version, a restored backup or a copy becomes 0600 / 0700. Links
    // are not followed. Start-up calls it once; answers what it changed.
    static QStringList tightenPrivateFolders();
};

}  // namespace casoru
