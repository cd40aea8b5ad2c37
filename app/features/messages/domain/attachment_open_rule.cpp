/*
 * Decides whether a received file may be opened directly, by holding its names, its execute bit
 * and its content against lists of runnable types and endings. mayOpenWithDefaultApp runs the
 * checks in turn and the first hit refuses; nameLooksRunnable is the part that works without the
 * file. The two display helpers do not take part in that decision, but share one test for
 * text-reordering controls: visibleFileName marks them and realExtension drops them.
 */
#include "app/features/messages/domain/attachment_open_rule.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>

namespace casoru::messages {
namespace {

// Types that run, install or launch something; a type inheriting one of them
// (every script language inherits application/x-executable) counts too.
const QSet<QString>& runnableTypes()
{
    // Built on the first call and shared from then on; C++ makes this initialisation thread-safe.
    static const QSet<QString> types{
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-pie-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/x-ms-dos-executable"),
        QStringLiteral("application/x-msdownload"),
        QStringLiteral("application/x-ms-shortcut"),
        QStringLiteral("application/x-msi"),
        QStringLiteral("application/x-java-archive"),
        QStringLiteral("application/java-archive"),
        QStringLiteral("application/x-java-jnlp-file"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-iso9660-appimage"),
        QStringLiteral("application/vnd.debian.binary-package"),
        QStringLiteral("application/x-rpm"),
        QStringLiteral("application/vnd.android.package-archive"),
        QStringLiteral("application/vnd.flatpak"),
        QStringLiteral("application/vnd.flatpak.ref"),
        QStringLiteral("application/vnd.flatpak.repo"),
        QStringLiteral("application/x-makeself"),
        QStringLiteral("text/vbscript"),
        QStringLiteral("text/x-python"),
    };
    return types;
}

// Endings the type database does not know or calls plain data.
const QSet<QString>& runnableSuffixes()
{
    // Entries must be lower case and without a dot, because they are compared with the lower-cased
    // pieces between the dots of a name.
    static const QSet<QString> suffixes{
        QStringLiteral("sh"),      QStringLiteral("bash"), QStringLiteral("zsh"),     QStringLiteral("csh"),
        QStringLiteral("ksh"),     QStringLiteral("fish"), QStringLiteral("desktop"), QStringLiteral("appimage"),
        QStringLiteral("run"),     QStringLiteral("bin"),  QStringLiteral("exe"),     QStringLiteral("com"),
        QStringLiteral("bat"),     QStringLiteral("cmd"),  QStringLiteral("scr"),     QStringLiteral("pif"),
        QStringLiteral("cpl"),     QStringLiteral("msi"),  QStringLiteral("msp"),     QStringLiteral("ps1"),
        QStringLiteral("psm1"),    QStringLiteral("vbs"),  QStringLiteral("vbe"),     QStringLiteral("js"),
        QStringLiteral("jse"),     QStringLiteral("wsf"),  QStringLiteral("wsh"),     QStringLiteral("hta"),
        QStringLiteral("lnk"),     QStringLiteral("reg"),  QStringLiteral("jar"),     QStringLiteral("jnlp"),
        QStringLiteral("deb"),     QStringLiteral("rpm"),  QStringLiteral("apk"),     QStringLiteral("flatpakref"),
        QStringLiteral("py"),      QStringLiteral("pyw"),  QStringLiteral("pl"),      QStringLiteral("rb"),
        QStringLiteral("php"),     QStringLiteral("so"),   QStringLiteral("dll"),     QStringLiteral("elf"),
        QStringLiteral("command"), QStringLiteral("tool"), QStringLiteral("action"),  QStringLiteral("workflow"),
        QStringLiteral("app"),     QStringLiteral("out"),  QStringLiteral("x86_64"),  QStringLiteral("kwinscript"),
    };
    return suffixes;
}

bool isRunnableType(const QMimeType& type)
{
    if (!type.isValid())
        return false;
    if (runnableTypes().contains(type.name()))
        return true;
    // Ancestors cover indirect parents too, but not the type itself, which is why its own name is
    // tested first.
    for (const QString& parent : type.allAncestors())
        if (runnableTypes().contains(parent))
            return true;
    return false;
}

}  // namespace

bool nameLooksRunnable(const QString& fileName)
{
    // Folders are cut off, so dots in a directory name do not count. Trimming matters as well:
    // "setup.exe " would otherwise end in the piece "exe ", which is not in the list.
    const QString name = QFileInfo(fileName.trimmed()).fileName();
    if (name.isEmpty())
        return false;
    // Every ending counts: "photo.jpg.desktop", and also "setup.exe.part".
    const QStringList pieces = name.toLower().split(QLatin1Char('.'));
    // Piece 0 is the part before the first dot and not an ending, so a file called just "run"
    // passes this loop while "a.run" does not.
    for (qsizetype i = 1; i < pieces.size(); ++i)
        if (runnableSuffixes().contains(pieces[i]))
            return true;
    QMimeDatabase db;
    // Matching by extension looks at the name alone, so the file need not exist.
    return isRunnableType(db.mimeTypeForFile(name, QMimeDatabase::MatchExtension));
}

bool mayOpenWithDefaultApp(const QString& path, const QString& sentName)
{
    const QFileInfo file(path);
    // Folders and missing files are refused here, before any name is judged.
    if (!file.isFile() || !file.isReadable())
        return false;
    // Both names count because the file may have been stored under another name than the one it
    // was sent with.
    if (nameLooksRunnable(file.fileName()) || (!sentName.isEmpty() && nameLooksRunnable(sentName)))
        return false;
    // A file with an execute bit was not written by a download here.
    if (file.isExecutable())
        return false;
    QMimeDatabase db;
    // Matching by content ignores the name: a program stored as "photo.jpg" is recognised by its
    // bytes.
    return !isRunnableType(db.mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

namespace {

bool reordersText(char16_t c)
{
    // Both ranges lie within a single UTF-16 unit, so testing unit by unit misses none, and halves
    // of surrogate pairs never match.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

QString visibleFileName(const QString& fileName)
{
    QString shown;
    shown.reserve(fileName.size());
    for (const QChar c : fileName) {
        // A control grows from one character to eight: U+202E gives "202e" in base 16, is
        // upper-cased and becomes "[U+202E]". Other characters pass through unchanged.
        if (reordersText(c.unicode()))
            shown += QStringLiteral("[U+") + QString::number(c.unicode(), 16).toUpper() + QLatin1Char(']');
        else
            shown += c;
    }
    return shown;
}

QString realExtension(const QString& fileName)
{
    QString plain;
    for (const QChar c : fileName)
        if (!reordersText(c.unicode()))
            plain += c;
    const QString name = QFileInfo(plain.trimmed()).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // No dot (-1), a leading dot as in ".profile" and a trailing dot as in "name." all mean no
    // ending; "a.tar.gz" answers "gz".
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

}  // namespace casoru::messages
