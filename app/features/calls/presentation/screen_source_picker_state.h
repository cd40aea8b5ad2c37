#pragma once
// The sheet in which the user picks what to share in a call: whole screens
// and application windows with live pictures. It lists and answers a
// choice; it starts nothing itself. The app has one; the call screens'
// share entries open it through their CallScreenShareActions.
//
//   ScreenSourcePickerState& picker = ServiceRegistry::current().get<ScreenSourcePickerState>();
//   std::optional<QString> id = co_await picker.show(load, engine.screenSourceId(), "Choose what to share");
//
// While it is shown the desktop's list is read again every second, so a
// window that opens, closes, is renamed or repaints shows at once.

#include <QAbstractListModel>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/services/call_manager.h"

namespace casoru {

class ClockTimer;
class Completion;

namespace peer {
class DesktopCapturer;
}

// The tiles of one section of the picker.
class ScreenSourceListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the picker")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, CaptionRole, IsWindowRole, IsCurrentRole, PictureRole, HasPictureRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Tile {
        QString id;
        QString caption;
        bool isWindow = false;
        bool isCurrent = false;
        QString picture;  // a data: URL of the thumbnail; empty: none
    };
    void setTiles(std::vector<Tile> tiles);
    const std::vector<Tile>& tiles() const { return tiles_; }

signals:
    void countChanged();

private:
    std::vector<Tile> tiles_;
};

class ScreenSourcePickerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the app's one picker")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    Q_PROPERTY(casoru::ScreenSourceListModel* screens READ screens CONSTANT)
    Q_PROPERTY(casoru::ScreenSourceListModel* windows READ windows CONSTANT)
public:
    static constexpr qint64 kPollMs = 1000;
    using Loader = std::function<QCoro::Task<std::vector<ScreenSource>>()>;

    explicit ScreenSourcePickerState(QObject* parent = nullptr);
    ~ScreenSourcePickerState() override;

    // Opens the sheet and answers the chosen source id, or none when it was
    // closed without a choice. A sheet already shown is closed first.
    QCoro::Task<std::optional<QString>> show(Loader loadSources, std::optional<QString> currentSourceId, QString title);

    bool shown() const { return shown_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    QString title() const { return title_; }
    bool empty() const { return !loading_ && error_.isEmpty() && sources_.empty(); }
    ScreenSourceListModel* screens() { return &screens_; }
    ScreenSourceListModel* windows() { return &windows_; }
    // "Screen" or "Window" for an empty name.
    static QString captionFor(const ScreenSource& source);

    // The sheet's controls.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void choose(const QString& sourceId);
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    QCoro::Task<> load();
    void finish(std::optional<QString> chosen);
    void subscribe();
    void unsubscribe();
    void store(const ScreenSource& source);
    void rebuild();
    QCoro::Task<> poll();

    bool shown_ = false;
    bool loading_ = false;
    QString error_;
    QString title_;
    std::optional<QString> current_;
    Loader loader_;
    std::vector<ScreenSource> sources_;
    quint64 generation_ = 0;
    std::optional<QString> answer_;
    std::shared_ptr<Completion> done_;
    peer::DesktopCapturer* desktop_ = nullptr;
    ClockTimer* pollTimer_;
    bool polling_ = false;
    ScreenSourceListModel screens_;
    ScreenSourceListModel windows_;
};

}  // namespace casoru
