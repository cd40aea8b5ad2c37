#pragma once
// The operating system may deliver one link twice in quick succession; only a
// repeat of the most recently opened path within the window is dropped.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace casoru {

class LinkRepeatGuard {
public:
    static constexpr qint64 kWindowMs = 3000;

    bool isRepeat(const QString& path, qint64 nowMs) const
    {
        return lastPath_ && *lastPath_ == path && nowMs - lastAtMs_ < kWindowMs && nowMs >= lastAtMs_;
    }
    void record(const QString& path, qint64 nowMs)
    {
        lastPath_ = path;
        lastAtMs_ = nowMs;
    }

private:
    std::optional<QString> lastPath_;
    qint64 lastAtMs_ = 0;
};

}  // namespace casoru
