#pragma once
// The logic of AddCameraScreen.qml, three ways of adding a camera:
//  - "Local": this computer's webcams (as the webcam broker lists them), each
//    saved as a camera of the account, renamed or deleted; a webcam counts as
//    saved when one of the account's "local" cameras has its device id;
//  - "CaSORU Camera": the device-registration form, embedded by the view;
//  - "IP Camera": a network camera by name, address, user name, password and
//    stream type; on success the page gives way to the cameras tab.
// Notices go through MessageService.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/shared/models/camera_item.h"

namespace casoru {

class Route;

class AddCameraScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The page's route, which the cameras tab replaces; none in a test.
    Q_PROPERTY(QObject* route READ route WRITE setRoute NOTIFY routeChanged)
    Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY currentTabChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY fieldsChanged)
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY fieldsChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString streamType READ streamType WRITE setStreamType NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList streamTypes READ streamTypes CONSTANT)
    Q_PROPERTY(bool adding READ adding NOTIFY addingChanged)
    Q_PROPERTY(bool loadingLocal READ loadingLocal NOTIFY localChanged)
    // One map per detected webcam, in the system's order: deviceId, name,
    // saved (bool).
    Q_PROPERTY(QVariantList webcams READ webcams NOTIFY localChanged)
public:
    explicit AddCameraScreenState(QObject* parent = nullptr);
    ~AddCameraScreenState() override;

    QObject* route() const;
    void setRoute(QObject* route);
    int currentTab() const { return currentTab_; }
    void setCurrentTab(int tab);
    QString name() const { return name_; }
    void setName(const QString& v);
    QString address() const { return address_; }
    void setAddress(const QString& v);
    QString username() const { return username_; }
    void setUsername(const QString& v);
    QString password() const { return password_; }
    void setPassword(const QString& v);
    QString streamType() const { return streamType_; }
    void setStreamType(const QString& v);
    static QStringList streamTypes();
    bool adding() const { return adding_; }
    bool loadingLocal() const { return loadingLocal_; }
    QVariantList webcams() const;

    const QList<CameraItem>& detected() const { return detected_; }
    const QHash<QString, CameraItem>& saved() const { return saved_; }
    // The saved camera's name for a webcam; empty when it is not saved.
    Q_INVOKABLE QString savedName(const QString& deviceId) const;

    Q_INVOKABLE void reload();
    Q_INVOKABLE void add();
    Q_INVOKABLE void save(const QString& deviceId);
    Q_INVOKABLE void rename(const QString& deviceId, const QString& newName);
    Q_INVOKABLE void remove(const QString& deviceId);
    // The back button: the cameras tab in place of this page.
    Q_INVOKABLE void back();

    // The same, to await (tests).
    QCoro::Task<> reloadNow();
    QCoro::Task<> addNow();
    QCoro::Task<> saveNow(QString deviceId);
    QCoro::Task<> renameNow(QString deviceId, QString newName);
    QCoro::Task<> removeNow(QString deviceId);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void routeChanged();
    void currentTabChanged();
    void fieldsChanged();
    void addingChanged();
    void localChanged();

private:
    void toCameras();

    QPointer<Route> route_;
    int currentTab_ = 0;
    QString name_;
    QString address_;
    QString username_;
    QString password_;
    QString streamType_ = QStringLiteral("RTSP");
    bool adding_ = false;
    bool loadingLocal_ = false;
    QList<CameraItem> detected_;
    QHash<QString, CameraItem> saved_;
};

}  // namespace casoru
