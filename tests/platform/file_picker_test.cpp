// Choosing files where the desktop has no portal: the Qt Quick file dialog
// opens over the application's own window with the request's title, mode and
// filters, and answers with the chosen paths, with nothing on a cancel, and
// with nothing when the window goes away meanwhile.

#include "app/platform/file_picker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "tests/support/app_window.h"
#include "tests/support/qml_input.h"
#include "tests/support/window_shots.h"

namespace casoru {
namespace {

using casoru::testing::AppWindow;

TEST(WindowFilePickerFilters, MediaTypesBecomeNamePatterns)
{
    // The wildcard type has to expand to the patterns of every image format checked below, while
    // audio patterns stay out.
    const QStringList images = WindowFilePicker::nameFilters({{QStringLiteral("Images"), {QStringLiteral("image/*")}}});
    ASSERT_EQ(images.size(), 1);
    EXPECT_TRUE(images[0].startsWith(QLatin1String("Images (")));
    for (const char* glob : {"*.png", "*.jpg", "*.jpeg", "*.gif"})
        EXPECT_TRUE(images[0].contains(QLatin1String(glob))) << glob;
    EXPECT_FALSE(images[0].contains(QLatin1String("*.mp3")));

    // A filter whose media types have no known pattern is dropped, so two filters go in and one
    // comes out.
    const QStringList two = WindowFilePicker::nameFilters({{QStringLiteral("Audio"), {QStringLiteral("audio/mpeg")}},
                                                           {QStringLiteral("None"), {QStringLiteral("no/such")}}});
    ASSERT_EQ(two.size(), 1) << two.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(two[0].startsWith(QLatin1String("Audio (")));
    EXPECT_TRUE(two[0].contains(QLatin1String("*.mp3")));

    EXPECT_TRUE(WindowFilePicker::nameFilters({}).isEmpty());
}

// One pick running in the background; `answer` is set when it ends.
struct RunningPick {
    // The outer optional is empty while the pick runs. Once it is set, an empty inner one means a
    // cancel and a filled one holds the chosen paths.
    std::optional<std::optional<QStringList>> answer;
    // Set in place of the answer when the pick throws.
    std::optional<QString> error;
    QCoro::Task<> task;
};

std::unique_ptr<RunningPick> startPick(WindowFilePicker& picker, FilePickRequest request)
{
    auto run = std::make_unique<RunningPick>();
    // The lambda captures nothing, because captures would die with the temporary lambda while the
    // coroutine is still suspended; parameters live in the coroutine's frame. The picker and the
    // result are passed by reference and pointer, and the result sits on the heap so that its
    // address stays the same when the unique_ptr moves.
    run->task = [](WindowFilePicker& p, FilePickRequest r, RunningPick* into) -> QCoro::Task<> {
        try {
            into->answer = co_await p.pick(std::move(r));
        } catch (const std::exception& e) {
            into->error = QString::fromUtf8(e.what());
        }
    }(picker, std::move(request), run.get());
    return run;
}

// The first visible item showing that text.
QQuickItem* shownWithText(QQuickItem* root, const QString& text)
{
    // A hidden item ends the search of its whole subtree, so texts in closed popups or pages are
    // not found.
    if (!root || !root->isVisible())
        return nullptr;
    if (root->property("text").toString() == text && root->width() > 0)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* hit = shownWithText(child, text))
            return hit;
    return nullptr;
}

QObject* openDialog(AppWindow& w)
{
    // The dialog is created on demand, so the search is repeated until it exists and is visible.
    // If the wait runs out, the result is whatever the last look found, null when there was no
    // dialog.
    QObject* dialog = nullptr;
    w.waitFor([&] {
        dialog = w.window()->findChild<QObject*>(QStringLiteral("windowFileChooser"));
        return dialog && dialog->property("visible").toBool();
    });
    return dialog;
}

TEST(WindowFilePicker, TheDialogOverTheWindowAnswersWithTheChosenFileOrNothing)
{
    AppWindow w;
    ASSERT_TRUE(w.ok()) << w.error().toStdString();
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("lamp.png"));
    {
        // The inner block closes the file, so it is complete on disk before the dialog lists the
        // folder. Its content does not matter, as the filter goes by name.
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not really a picture");
    }
    WindowFilePicker picker(w.window());

    auto chosen = startPick(
        picker, {QStringLiteral("Choose photos"), {{QStringLiteral("Images"), {QStringLiteral("image/*")}}}, true});
    QObject* dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr) << "[" << (chosen->error ? chosen->error->toStdString() : std::string("no error")) << "]"
                               << chosen->answer.has_value();
    EXPECT_EQ(dialog->property("title").toString(), "Choose photos");
    EXPECT_EQ(dialog->property("fileMode").toInt(), 1);  // several files
    const QStringList filters = dialog->property("nameFilters").toStringList();
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].contains(QLatin1String("*.png")));
    // The user goes to the folder, taps the file and "Open".
    dialog->setProperty("currentFolder", QUrl::fromLocalFile(dir.path()));
    QQuickItem* entry = nullptr;
    // The folder's entries appear some time after the folder is set, so the search repeats, and it
    // keeps the item it found for the tap further down.
    ASSERT_TRUE(w.waitFor([&] { return (entry = shownWithText(w.window()->contentItem(), "lamp.png")) != nullptr; }));
    // The filter box names the filter; its dozens of patterns would not fit.
    EXPECT_TRUE(w.waitFor([&] { return shownWithText(w.window()->contentItem(), "Images") != nullptr; }));
    casoru::testing::saveWindowShots(w, QStringLiteral("file_picker_"));
    // The folder path is drawn on the theme's field colour, not on white.
    const auto pathBarBacking = [&]() -> QColor {
        // Walks the item tree level by level and matches the path bar by its class name. No bar,
        // or a bar without a background, gives an invalid colour.
        QList<QQuickItem*> todo{w.window()->contentItem()};
        while (!todo.isEmpty()) {
            QQuickItem* item = todo.takeFirst();
            if (item->inherits("QQuickFolderBreadcrumbBar")) {
                auto* backing = item->property("background").value<QObject*>();
                return backing ? backing->property("color").value<QColor>() : QColor();
            }
            todo << item->childItems();
        }
        return {};
    };
    // The theme changes while the dialog is open, so the bar must follow the palette live and not
    // just pick up its colour on creation.
    casoru::testing::DesignFixture::use(CasoruDesign::horizon, CasoruPalette::horizon, ThemeMode::dark);
    EXPECT_TRUE(w.waitFor([&] {
        return pathBarBacking() == QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
    })) << pathBarBacking().name().toStdString();
    // Matching the palette is not enough: if the palette itself had stayed light, both colours
    // would agree and still be wrong.
    EXPECT_LT(pathBarBacking().lightnessF(), 0.5) << "a dark theme's path bar on white";
    casoru::testing::DesignFixture::use(CasoruDesign::tidal, CasoruPalette::tidal, ThemeMode::light);
    casoru::testing::tapItem(w.window(), entry);
    QQuickItem* open = shownWithText(w.window()->contentItem(), "Open");
    ASSERT_NE(open, nullptr);
    casoru::testing::tapItem(w.window(), open);
    ASSERT_TRUE(w.waitFor([&] { return chosen->answer.has_value(); }));
    ASSERT_TRUE(chosen->answer->has_value());
    // The first star opens the finished answer, the second the list of chosen paths.
    EXPECT_EQ(**chosen->answer, QStringList{photo});

    // The same picker serves a second request, this time without filters and for a single file.
    auto cancelled = startPick(picker, {QStringLiteral("Choose a file"), {}, false});
    dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->property("fileMode").toInt(), 0);  // one file
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(w.waitFor([&] { return cancelled->answer.has_value(); }));
    EXPECT_FALSE(cancelled->answer->has_value());
    EXPECT_TRUE(w.warnings().isEmpty()) << w.warnings().join("\n").toStdString();
}

TEST(WindowFilePicker, AWindowClosedUnderTheDialogCountsAsACancel)
{
    // Declared outside the block so that the result outlives both the picker and the window, which
    // are destroyed in that order while the dialog is still open.
    std::unique_ptr<RunningPick> pending;
    {
        AppWindow w;
        ASSERT_TRUE(w.ok()) << w.error().toStdString();
        WindowFilePicker picker(w.window());
        pending = startPick(picker, {QStringLiteral("Choose a file"), {}, false});
        ASSERT_NE(openDialog(w), nullptr);
    }
    // Objects released with deleteLater wait for an event that processEvents does not deliver
    // here, so it is flushed explicitly; the second call then handles what follows from those
    // deletions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    ASSERT_TRUE(pending->answer.has_value()) << (pending->error ? pending->error->toStdString() : "");
    EXPECT_FALSE(pending->answer->has_value());
}

TEST(WindowFilePicker, NoWindowToDrawInIsAnError)
{
    WindowFilePicker picker(nullptr);
    auto run = startPick(picker, {QStringLiteral("Choose a file"), {}, false});
    // No events are run before this check, so the error has to be there by the time startPick
    // returns.
    ASSERT_TRUE(run->error.has_value());
    EXPECT_FALSE(run->answer.has_value());
}

}  // namespace
}  // namespace casoru
