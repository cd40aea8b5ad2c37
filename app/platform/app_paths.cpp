/*
 * Resolves the four application folders, creating the ones it owns on the way. A test root, when
 * there is one, takes precedence in all four getters and puts them side by side below it. The
 * private folders go through ensurePrivateDir() on each request, and tightenPrivateFolders() walks
 * what already lies inside them.
 */
#include "app/platform/app_paths.h"
#include "app/core/service_registry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace casoru {

namespace {
namespace {
struct OverrideRootSlot {
    QString value;
};
}  // namespace

QString& overrideRoot()
{
    return ServiceRegistry::current().state<OverrideRootSlot>().value;
}

QString under(const QString& sub)
{
    return QDir(AppPaths::testRoot()).filePath(sub);
}

QString ensured(const QString& dir, bool privateDir)
{
    if (privateDir)
        AppPaths::ensurePrivateDir(dir);
    else
        QDir().mkpath(dir);
    return dir;
}
}  // namespace

void AppPaths::setTestRoot(const QString& root)
{
    overrideRoot() = root;
}

QString AppPaths::testRoot()
{
    // A root set in code wins over the environment variable. With both empty the getters use the
    // system locations.
    if (!overrideRoot().isEmpty())
        return overrideRoot();
    return qEnvironmentVariable("CASORU_TEST_APP_ROOT");
}

bool AppPaths::ensurePrivateDir(const QString& dir)
{
    // mkpath also succeeds for a folder that already exists, so an existing one gets its mode
    // reset to 0700 too. Parents created on the way keep their default mode.
    if (!QDir().mkpath(dir))
        return false;
    return QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QStringList AppPaths::tightenPrivateFolders()
{
    QStringList changed;
    auto tighten = [&changed](const QString& path) {
        const QByteArray native = QFile::encodeName(path);
        // lstat describes a link itself, not its target, so the test below can pass over links;
        // chmod would follow one and change a file elsewhere.
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || S_ISLNK(st.st_mode))
            return;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
            return;
        if ((st.st_mode & (S_IRWXG | S_IRWXO)) == 0)
            return;
        // The mask keeps only the owner's bits: 0644 becomes 0600, 0755 becomes 0700. A path is
        // reported only when the change succeeded.
        if (::chmod(native.constData(), st.st_mode & S_IRWXU) == 0)
            changed << path;
    };
    for (const QString& root : {supportDir(), cacheDir()}) {
        // The iterator yields only what is inside the root, so the root itself is handled first.
        tighten(root);
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            tighten(it.next());
    }
    return changed;
}

QString AppPaths::supportDir()
{
    if (!testRoot().isEmpty())
        return ensured(under(QStringLiteral("support")), true);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return ensured(QDir(base).filePath(QStringLiteral("casoru")), true);
}

QString AppPaths::documentsDir()
{
    // Only the redirected folder is created; the user's real documents folder is returned as Qt
    // names it.
    if (!testRoot().isEmpty())
        return ensured(under(QStringLiteral("documents")), false);
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString AppPaths::temporaryDir()
{
    if (!testRoot().isEmpty())
        return ensured(under(QStringLiteral("tmp")), false);
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

QString AppPaths::cacheDir()
{
    if (!testRoot().isEmpty())
        return ensured(under(QStringLiteral("cache")), true);
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return ensured(QDir(base).filePath(QStringLiteral("casoru")), true);
}

}  // namespace casoru
