#pragma once
// A real, small tmpfs mounted for one test, to see what a full disk does to
// the code that writes files. Mounting needs root (or a namespace that
// allows it); where the system refuses, the test is skipped with the reason.
//
//   SmallTmpfs disk(64 * 1024);
//   if (!disk.mounted()) GTEST_SKIP() << disk.refusal();
//   ... write files under disk.path() ...
//   disk.fill();          // no byte left for anyone

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

namespace casoru::testing {

class SmallTmpfs {
public:
    explicit SmallTmpfs(qint64 bytes)
    {
        const QByteArray where = QFile::encodeName(dir_.path());
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0)
            mounted_ = true;
        else
            refusal_ = QStringLiteral("mounting a tmpfs was refused: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    }
    ~SmallTmpfs()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    QString refusal() const { return refusal_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // Takes every free block with one file; true when the disk is full.
    bool fill()
    {
        QFile filler(filePath(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray block(512, 'x');
        while (filler.write(block) == block.size()) {
        }
        // The last partial block, byte by byte.
        while (filler.write("x", 1) == 1) {
        }
        return filler.error() != QFileDevice::NoError;
    }
    // Gives the space back.
    void drain() { QFile::remove(filePath(QStringLiteral(".filler"))); }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString refusal_;
};

}  // namespace casoru::testing
