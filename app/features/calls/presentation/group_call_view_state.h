#pragma once
// The logic of GroupCallView.qml, the full-screen view of a group call: one
// tile per person (the user, then the members, then the people still
// invited) laid out in rows for up to six tiles and in a uniform, scrolling
// grid beyond, the status line, the roster as it was when it opened, and the
// auto-hide of the controls. It owns no call state: it watches the call
// engine and announces every change of it as one changed().
//
//   GroupCallViewState st;                 // watches CallManager
//   st.layout(1280, 720);                  // each layout of the view
//   st.tiles();                            // name, pending, geometry, …
//   st.openRoster(); st.roster();          // "Ringing…", "Connecting…", "Connected"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <vector>

#include "app/services/call_manager.h"

namespace casoru {

class ClockTimer;

// The tiles of the group call, each with its place in the grid.
class GroupCallTileModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The group call view owns its tiles.")
public:
    enum Role {
        MemberIdRole = Qt::UserRole + 1,
        NameRole,
        LocalRole,
        PendingRole,
        MutedRole,
        HasVideoRole,
        InitialRole,
        PictureRole,
        TileXRole,
        TileYRole,
        TileWidthRole,
        TileHeightRole,
        SharingRole,
    };
    struct Tile {
        QString memberId;
        QString name;
        bool local = false;
        bool pending = false;
        bool muted = false;
        bool hasVideo = false;
        // The member shares a screen: its picture keeps the focus.
        bool sharing = false;
        QString avatarUrl;
        QRectF rect;
        bool operator==(const Tile&) const = default;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setTiles(std::vector<Tile> tiles);
    const std::vector<Tile>& tiles() const { return tiles_; }

private:
    std::vector<Tile> tiles_;
};

// The roster sheet's rows.
class GroupCallRosterModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The group call view owns its roster.")
public:
    enum Role { NameRole = Qt::UserRole + 1, InitialRole, SubtitleRole, WaitingRole, LocalRole, MutedRole };
    struct Row {
        QString name;
        QString subtitle;
        bool waiting = false;
        bool local = false;
        bool muted = false;
    };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return rows_; }

private:
    std::vector<Row> rows_;
};

class GroupCallViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY changed)
    Q_PROPERTY(QVariantMap names READ names WRITE setNames NOTIFY changed)
    Q_PROPERTY(QVariantMap pictures READ pictures WRITE setPictures NOTIFY changed)
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(int participantCount READ participantCount NOTIFY changed)
    Q_PROPERTY(int tileCount READ tileCount NOTIFY changed)
    Q_PROPERTY(casoru::GroupCallTileModel* tiles READ tiles CONSTANT)
    Q_PROPERTY(casoru::GroupCallRosterModel* roster READ roster CONSTANT)
    Q_PROPERTY(int rosterCount READ rosterCount NOTIFY changed)
    Q_PROPERTY(double gridContentHeight READ gridContentHeight NOTIFY changed)
    Q_PROPERTY(bool gridScrolls READ gridScrolls NOTIFY changed)
    Q_PROPERTY(bool isMuted READ isMuted NOTIFY changed)
    Q_PROPERTY(bool isCameraOff READ isCameraOff NOTIFY changed)
    Q_PROPERTY(bool isScreenSharing READ isScreenSharing NOTIFY changed)
    Q_PROPERTY(double cameraOpacity READ cameraOpacity NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
public:
    static constexpr qint64 kControlsHideMs = 6000;
    static constexpr double kTileSpacing = 6;
    static constexpr double kMinTileSize = 80;
    // The control bar's band below the grid.
    static constexpr double kControlBarBand = 96;

    struct Grid {
        std::vector<QRectF> tiles;
        double contentHeight = 0;
        bool scrolls = false;
    };

    explicit GroupCallViewState(QObject* parent = nullptr);
    ~GroupCallViewState() override;

    void setEngine(CallManager* engine);
    CallManager* engine() const { return engine_; }

    // The uniform grid's column count for count tiles in a window of size.
    static int columnsFor(int count, QSizeF size);
    // The row sizes of up to six tiles.
    static QList<int> rowGroups(int count, bool landscape);
    // Where count tiles go in area (the window's size picks the uniform
    // grid's columns); rects relative to the area's top left.
    static Grid gridFor(int count, QSizeF area, QSizeF window);
    // The first character of the trimmed name upper-cased; "?" without one.
    static QString initialOf(const QString& name);
    // "3 in call" in a running call, else the engine's message or "Connecting…".
    static QString statusLineFor(CallPhase phase, int participantCount, const QString& statusMessage);

    bool shown() const { return shown_; }
    void setShown(bool shown);
    QVariantMap names() const { return names_; }
    void setNames(const QVariantMap& names);
    QVariantMap pictures() const { return pictures_; }
    void setPictures(const QVariantMap& pictures);
    // The host's name of a person, else the engine's label (never a raw id).
    QString nameFor(const QString& id) const;
    QString pictureFor(const QString& id) const;

    bool active() const { return engine_ && engine_->inGroupCall(); }
    QString statusLine() const;
    int participantCount() const { return engine_ ? engine_->participantCount() : 1; }
    int tileCount() const { return int(tiles_.tiles().size()); }
    GroupCallTileModel* tiles() { return &tiles_; }
    GroupCallRosterModel* roster() { return &roster_; }
    int rosterCount() const { return int(roster_.rows().size()); }
    double gridContentHeight() const { return grid_.contentHeight; }
    bool gridScrolls() const { return grid_.scrolls; }
    bool isMuted() const { return engine_ && engine_->isMuted(); }
    bool isCameraOff() const { return engine_ && engine_->isCameraOff(); }
    bool isScreenSharing() const { return engine_ && engine_->isScreenSharing(); }
    double cameraOpacity() const;

    // Each layout of the view: the window's size and its top and bottom insets.
    Q_INVOKABLE void layout(double width, double height, double insetTop = 0, double insetBottom = 0);

    // The roster as it is now; it stays so while the sheet is open.
    Q_INVOKABLE void openRoster();
    Q_INVOKABLE void closeRoster();

    bool controlsVisible() const { return controlsVisible_; }
    Q_INVOKABLE void toggleControls();
    // (Re)starts the 6 s hide; it hides the controls only in a running call.
    Q_INVOKABLE void scheduleControlsHide();
    Q_INVOKABLE void cancelControlsHide();
    bool hideScheduled() const;

    // The control bar's hang-up; its other controls are CallControlsState's.
    Q_INVOKABLE void leave();

signals:
    void changed();

private:
    static bool hasEnabledVideo(const std::shared_ptr<peer::MediaStream>& stream);
    void rebuild();
    void controlsHideDue();

    QPointer<CallManager> engine_;
    QMetaObject::Connection engineWatch_;
    bool shown_ = true;
    QVariantMap names_;
    QVariantMap pictures_;
    QSizeF window_;
    double insetTop_ = 0;
    double insetBottom_ = 0;
    Grid grid_;
    GroupCallTileModel tiles_;
    GroupCallRosterModel roster_;
    bool controlsVisible_ = true;
    ClockTimer* hideTimer_;
};

}  // namespace casoru
