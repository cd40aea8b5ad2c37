#pragma once
// Choosing files to attach. On Linux the XDG desktop portal's file chooser
// asks (org.freedesktop.portal.FileChooser.OpenFile) with the caller's
// filters; only local files come back. Tests install their own picker.
//
//   FilePickRequest r{"Choose photos", {{"Images", {"image/*"}}}, true};
//   std::optional<QStringList> paths = co_await FilePicker::instance().pick(r);
//   if (!paths) ... cancelled

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace casoru {

struct FilePickFilter {
    QString name;           // "Images"
    QStringList mimeTypes;  // "image/*", "audio/mpeg"
};

struct FilePickRequest {
    QString title;
    QList<FilePickFilter> filters;  // empty: any file
    bool multiple = false;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // The chosen files' paths; nothing when the user cancels. A failure (no
    // portal, a chosen file that is not local) raises std::runtime_error.
    virtual QCoro::Task<std::optional<QStringList>> pick(FilePickRequest request) = 0;

    static FilePicker& instance();
};

class PortalFilePicker final : public FilePicker {
public:
    QCoro::Task<std::optional<QStringList>> pick(FilePickRequest request) override;
};

}  // namespace casoru
