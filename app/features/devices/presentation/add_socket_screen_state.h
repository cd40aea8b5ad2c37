#pragma once
// The logic of AddSocketScreen.qml: naming a smart plug's sockets one by one.
// On opening it works out how many sockets the plug takes (the count learnt
// during set-up, the one the backend records, and those already added) and
// the next pin; a full plug returns to the dashboard at once. Each socket is
// added with its name, pin and icon, then the plug is asked to restart over
// the device hub so it picks the socket up.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

namespace casoru {

class SignalRService;

class AddSocketScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QVariant arguments READ arguments WRITE setArguments NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString progressText READ progressText NOTIFY changed)
    Q_PROPERTY(QString pinHint READ pinHint NOTIFY changed)
    Q_PROPERTY(QString socketName READ socketName WRITE setSocketName NOTIFY fieldsChanged)
    Q_PROPERTY(QString pinText READ pinText WRITE setPinText NOTIFY fieldsChanged)
    Q_PROPERTY(QString iconKey READ iconKey WRITE setIconKey NOTIFY fieldsChanged)
    Q_PROPERTY(QString selectedIcon READ selectedIcon NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList iconKeys READ iconKeys CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
public:
    explicit AddSocketScreenState(QObject* parent = nullptr);
    ~AddSocketScreenState() override;

    // A socket count as set-up or the backend give it: a whole number above
    // 0 (a fractional number truncated, a decimal text parsed); else none.
    static std::optional<int> coerceCount(const nlohmann::ordered_json& value);
    static const QStringList& iconKeys();

    QVariant arguments() const { return arguments_; }
    // Reads "extensionId", "deviceName" and "expectedSocketCount", then works
    // out the defaults (not awaited).
    void setArguments(const QVariant& arguments);

    QString title() const;
    QString progressText() const { return progress_; }
    QString pinHint() const;
    QString socketName() const { return socketName_; }
    void setSocketName(const QString& v);
    QString pinText() const { return pinText_; }
    void setPinText(const QString& v);
    QString iconKey() const { return iconKey_; }
    void setIconKey(const QString& v);
    bool loading() const { return loading_; }
    bool submitting() const { return submitting_; }
    QString buttonLabel() const;
    bool canSubmit() const { return !submitting_ && !loading_ && !(maximum_ && configured_ >= *maximum_); }
    std::optional<int> maximum() const { return maximum_; }
    int configured() const { return configured_; }
    QString extensionId() const { return extensionId_; }

    // The tile that shows as chosen: the key, "icon_default" also for "" and "default".
    QString selectedIcon() const;
    Q_INVOKABLE void submit();
    // The top bar's buttons: the dashboard, with nothing left below.
    Q_INVOKABLE void goHome();

    // Awaitable forms (tests).
    QCoro::Task<> openNow(QVariant arguments);
    QCoro::Task<> submitNow();

    void classBegin() override {}
    void componentComplete() override {}

signals:
    void changed();
    void fieldsChanged();

private:
    void readArguments(const QVariant& arguments);
    static QCoro::Task<> initDefaults(QPointer<AddSocketScreenState> self);
    static QCoro::Task<> doSubmit(QPointer<AddSocketScreenState> self);
    static QCoro::Task<> restartPlug(QPointer<SignalRService> hub, QString extensionId);
    void setProgress();

    QVariant arguments_;
    QString extensionId_;
    QString deviceName_;
    std::optional<int> expected_;
    std::optional<int> maximum_;
    int configured_ = 0;
    QString progress_;
    QString socketName_;
    QString pinText_ = QStringLiteral("1");
    QString iconKey_ = QStringLiteral("icon_default");
    bool loading_ = false;
    bool submitting_ = false;
    SignalRService* hub_;
};

}  // namespace casoru
