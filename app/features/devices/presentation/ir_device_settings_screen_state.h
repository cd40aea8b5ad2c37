#pragma once
// The logic of IRDeviceSettingsScreen.qml ("IR — <label>"): one infrared
// device's remote keys as a pad, teaching the controller hub the code of a
// key, and the hub's events.
//
// Opening (open(arguments), once): "irId" names the device; it loads
// (GET "/IR/device": the controller hub, the label, the keys), then the
// screen's own device-hub client connects with only the two infrared
// handlers. Codes the controller captured arrive as learned codes (newest
// first, with a log line each); while a key's learning sheet is open each
// distinct code is also offered once as a candidate to assign.
//
// Learning a key: "IRListenStart" to the controller, the sheet opens, and
// closing it (by hand or after a successful assignment) sends
// "IRListenStop". Closing the screen stops a listen that is on before the
// hub client goes.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

namespace casoru {

class SignalRService;

class IRDeviceSettingsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString irId READ irId NOTIFY changed)
    Q_PROPERTY(QString controllerId READ controllerId NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString remoteTitle READ remoteTitle NOTIFY changed)
    Q_PROPERTY(QStringList keys READ keys NOTIFY changed)
    Q_PROPERTY(QString selectedKey READ selectedKey WRITE setSelectedKey NOTIFY changed)
    Q_PROPERTY(QString powerKey READ powerKey NOTIFY changed)
    // [{name, label, icon, learned}]: every key but the power key
    Q_PROPERTY(QVariantList padKeys READ padKeys NOTIFY changed)
    // The first six key names, offered as store buttons on each learned code.
    Q_PROPERTY(QStringList storeKeys READ storeKeys NOTIFY changed)
    Q_PROPERTY(bool listening READ listening NOTIFY changed)
    // [{protocol, dataHex, nbits, title, subtitle}], newest first
    Q_PROPERTY(QVariantList learned READ learned NOTIFY changed)
    Q_PROPERTY(QStringList log READ log NOTIFY changed)
    Q_PROPERTY(QString learningKey READ learningKey NOTIFY changed)
    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY changed)
    // [{protocol, hex, nbits}], newest first
    Q_PROPERTY(QVariantList candidates READ candidates NOTIFY changed)
    Q_PROPERTY(bool assigning READ assigning NOTIFY changed)
    // The keys with a stored code: pressing one sends it.
    Q_PROPERTY(QStringList learnedKeys READ learnedKeys NOTIFY changed)
    Q_PROPERTY(bool powerLearned READ powerLearned NOTIFY changed)
public:
    struct Code {
        QString protocol;
        QString hex;
        int nbits = 0;
        std::optional<qint64> ts;
    };

    explicit IRDeviceSettingsScreenState(QObject* parent = nullptr);
    ~IRDeviceSettingsScreenState() override;

    bool loading() const { return loading_; }
    QString error() const { return error_; }
    QString irId() const { return irId_; }
    QString controllerId() const { return controllerId_; }
    QString label() const { return label_; }
    QString title() const;
    QString remoteTitle() const { return label_.isEmpty() ? QStringLiteral("Remote") : label_; }
    QStringList keys() const { return keys_; }
    QString selectedKey() const { return selectedKey_; }
    void setSelectedKey(const QString& key);
    QString powerKey() const { return powerKeyOf(keys_).value_or(QString()); }
    QVariantList padKeys() const;
    QStringList storeKeys() const { return keys_.mid(0, 6); }
    bool listening() const { return listening_; }
    QVariantList learned() const;
    const QList<Code>& learnedCodes() const { return learned_; }
    QStringList log() const { return log_; }
    QString learningKey() const { return learningKey_.value_or(QString()); }
    bool sheetOpen() const { return sheetOpen_; }
    QVariantList candidates() const;
    const QList<Code>& candidateCodes() const { return candidates_; }
    bool assigning() const { return assigning_; }
    QStringList learnedKeys() const;
    bool isLearned(const QString& key) const;
    bool powerLearned() const { return isLearned(powerKey()); }
    SignalRService* hub() const { return hub_; }

    // Lower case, "0x" in front unless it is there or the text is empty.
    static QString normalizeHex(const QString& dataHex);
    // The first key that reads "power" or "pwr" in lower case.
    static std::optional<QString> powerKeyOf(const QStringList& keys);
    // The pad's icon for a key name, empty for a name without one.
    static QString iconFor(const QString& key);

    // What the hub reports (the connected client calls these).
    void acceptLearned(const QString& deviceId, const QString& protocol, const QString& dataHex, int nbits,
                       std::optional<qint64> ts);
    void acceptAck(const QString& deviceId, bool ok);

    Q_INVOKABLE void open(const QVariant& arguments);
    Q_INVOKABLE void reload();
    Q_INVOKABLE void openLearnFor(const QString& key);
    Q_INVOKABLE void learnSelected();
    // A pad key: a key with a stored code sends it through the controller;
    // only a key without one opens learning for it.
    Q_INVOKABLE void pressKey(const QString& key);
    // The round power button: pressKey for the power key, when there is one.
    Q_INVOKABLE void pressPower();
    Q_INVOKABLE void closeSheet();
    Q_INVOKABLE void assign(int candidateIndex);
    Q_INVOKABLE void saveLearned(int learnedIndex, const QString& key);
    Q_INVOKABLE void startListening();
    Q_INVOKABLE void stopListening();

    // Awaitable forms (tests).
    QCoro::Task<> openNow(QVariant arguments);
    QCoro::Task<> reloadNow();
    QCoro::Task<> openLearnForNow(QString key);
    QCoro::Task<> pressKeyNow(QString key);
    QCoro::Task<> closeSheetNow();
    QCoro::Task<> assignNow(int candidateIndex);
    QCoro::Task<> saveLearnedNow(int learnedIndex, QString key);
    QCoro::Task<> startListeningNow();
    QCoro::Task<> stopListeningNow();
    // What closing the screen does: a listen that is on is stopped, then
    // the hub client is disposed. The destructor does it when nobody did.
    QCoro::Task<> closeNow();

signals:
    void changed();

private:
    static QCoro::Task<> doOpen(QPointer<IRDeviceSettingsScreenState> self, QVariant arguments);
    static QCoro::Task<> doLoad(QPointer<IRDeviceSettingsScreenState> self);
    static QCoro::Task<> doOpenLearn(QPointer<IRDeviceSettingsScreenState> self, QString key);
    static QCoro::Task<> doPress(QPointer<IRDeviceSettingsScreenState> self, QString key);
    static QCoro::Task<> doCloseSheet(QPointer<IRDeviceSettingsScreenState> self);
    static QCoro::Task<> doAssign(QPointer<IRDeviceSettingsScreenState> self, int index);
    static QCoro::Task<> doSave(QPointer<IRDeviceSettingsScreenState> self, int index, QString key);
    static QCoro::Task<> doListen(QPointer<IRDeviceSettingsScreenState> self, bool on);
    static QCoro::Task<> shutDown(SignalRService* hub, QString controllerId, bool stopListen);
    void clearLearning();
    static QString now();

    SignalRService* hub_;
    bool opened_ = false;
    bool closed_ = false;
    bool loading_ = true;
    QString error_;
    QString irId_;
    QString controllerId_;
    QString label_;
    QStringList keys_;
    QList<std::pair<QString, Code>> stored_;
    QString selectedKey_ = QStringLiteral("power");
    bool listening_ = false;
    QList<Code> learned_;
    QStringList log_;
    std::optional<QString> learningKey_;
    bool sheetOpen_ = false;
    QList<Code> candidates_;
    QSet<QString> seen_;
    bool assigning_ = false;
};

}  // namespace casoru
