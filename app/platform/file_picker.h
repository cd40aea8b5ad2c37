#pragma once
// Choosing files to attach. On Linux the XDG desktop portal's file chooser
// asks (org.freedesktop.portal.FileChooser.OpenFile) with the caller's
// filters; only local files come back. Where the desktop has no portal (a
// bare X server, no session bus) the chooser opens inside the application's
// own window instead. Tests install their own picker.
//
//   FilePickRequest r{"Choose photos", {{"Images", {"image/*"}}}, true};
//   std::optional<QStringList> paths = co_await FilePicker::instance().pick(r);
//   if (!paths) ... cancelled

#include <QList>
#include <QObject>
#include <QPointer>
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

class QEvent;
class QQuickWindow;

namespace casoru {

// The Qt Quick file dialog drawn over the application's window, with the
// request's filters as name patterns. No window to draw in raises
// std::runtime_error; a window closed while the dialog is open counts as a
// cancel.
class WindowFilePicker final : public FilePicker {
public:
    // Null: the application's first visible Qt Quick window at each pick.
    explicit WindowFilePicker(QQuickWindow* window = nullptr);
    QCoro::Task<std::optional<QStringList>> pick(FilePickRequest request) override;

    // "Images (*.png *.jpg …)" for each filter, from the glob patterns of its
    // media types ("image/*" takes every image type); empty for any file.
    static QStringList nameFilters(const QList<FilePickFilter>& filters);

private:
    QPointer<QQuickWindow> window_;
};

namespace detail {
// Turns the dialog's accepted/rejected (and its going away) into one answer.
class DialogAnswer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    void accept() { emit answered(true); }
    void reject() { emit answered(false); }
signals:
    void answered(bool accepted);
};

// Dresses the chooser Qt draws in the window once it shows: its rows take the
// colours of the application palette (which follows the theme) as it
// changes, and its filter box shows the chosen filter's name alone (a media
// group's patterns, dozens for "image/*", would not fit in it).
class WindowChooserDress : public QObject {
    Q_OBJECT
public:
    WindowChooserDress(QQuickWindow* window, QObject* dialog);
    bool eventFilter(QObject* watched, QEvent* event) override;
public slots:
    void find();
    void applyPalette();
    void followFilter();

private:
    QPointer<QObject> window_;  // the QQuickWindow
    QPointer<QObject> popup_;   // the dialog's popup item
    QPointer<QObject> list_;    // its list of files
    QPointer<QObject> filterBox_;
    QPointer<QObject> pathBar_;  // the folder path above the list
    int tries_ = 0;
};
}  // namespace detail

}  // namespace casoru
