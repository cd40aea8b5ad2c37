#pragma once
// The application's own temporary folder (<cache>/tmp, readable only by the
// user), shared by every writer of short-lived files: job folders of the AI
// host, recordings, converted audio. No other program writes there, so a file
// name in it cannot be guessed or raced by someone else, and cleaning the
// cache can empty it.
//
// A job takes a folder of its own, which is removed with everything in it
// when the job lets it go. While it is held its path is in use, and
// clearUnused() (the cache cleaning) leaves it alone: on this system a file
// that is still open can be deleted under the job that writes it.
//
//   ScratchDir::Folder job = ScratchDir::makeFolder(QStringLiteral("tts_"));
//   if (!job.isValid()) ...;              // the folder could not be made
//   run(tool, {"-w", job.filePath("out.wav")});
//   // job leaves scope: folder removed, no longer in use

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

namespace casoru {

class ScratchDir {
public:
    // Created on first use with mode 0700; "" when it cannot be made.
    static QString path();

    class Folder {
    public:
        Folder() = default;
        Folder(Folder&&) noexcept;
        Folder& operator=(Folder&&) noexcept;
        ~Folder();

        bool isValid() const;
        QString path() const;
        QString filePath(const QString& name) const;
        // Removes the folder now (what a destructor would do).
        void remove();

    private:
        friend class ScratchDir;
        std::unique_ptr<QTemporaryDir> dir_;
        QString path_;
    };

    // A new, empty folder "<prefix>XXXXXX" (random) inside path(), held in
    // use until the answer goes. The prefix keeps only letters, digits and
    // "_", so it can never leave the folder.
    static Folder makeFolder(const QString& prefix);

    // Marks a path inside the folder as in use (a recording someone else
    // made); each hold is matched by one release.
    static void hold(const QString& path);
    static void release(const QString& path);
    // Whether path, or a folder holding it, is in use.
    static bool inUse(const QString& path);
    static QStringList pathsInUse();

    // Bytes of the files under path().
    static qint64 size();
    // Deletes every entry of path() that is not in use; answers the bytes freed.
    static qint64 clearUnused();
};

}  // namespace casoru
