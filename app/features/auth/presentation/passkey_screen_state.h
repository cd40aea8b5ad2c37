#pragma once
// The passkey management screen: the user's passkeys from the service, adding
// one on this computer's security key, and removing them. PasskeyScreen.qml
// binds to it; the removal question is asked by the QML dialog, which answers
// through confirmRemove().

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <nlohmann/json.hpp>

namespace casoru {

class PasskeyScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString loadError READ loadError NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString actionError READ actionError NOTIFY changed)
    Q_PROPERTY(QString removingId READ removingId NOTIFY changed)
    // One map per passkey: credentialId, deviceName, subtitle.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
public:
    explicit PasskeyScreenState(QObject* parent = nullptr);

    bool loading() const { return loading_; }
    QString loadError() const { return loadError_.value_or(QString()); }
    bool available() const { return available_; }
    bool busy() const { return busy_; }
    QString actionError() const { return actionError_.value_or(QString()); }
    QString removingId() const { return removingId_.value_or(QString()); }
    QVariantList items() const { return items_; }
    bool canAdd() const { return available_ && !busy_; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void addPasskey();
    // Asks whether to remove (askRemove); the dialog answers with confirmRemove.
    Q_INVOKABLE void requestRemove(const QString& credentialId, const QString& deviceName);
    Q_INVOKABLE void confirmRemove(const QString& credentialId);
    Q_INVOKABLE static QString removeQuestion(const QString& deviceName);

    // "Added 3 Feb 2025 · Last used 9 Mar 2025" (public for its tests).
    static QString subtitle(const nlohmann::ordered_json& item);
    static QString deviceNameOf(const nlohmann::ordered_json& item);

signals:
    void changed();
    void askRemove(const QString& credentialId, const QString& deviceName, const QString& question);

private:
    bool loading_ = true;
    std::optional<QString> loadError_;
    bool available_ = false;
    bool busy_ = false;
    std::optional<QString> actionError_;
    std::optional<QString> removingId_;
    QVariantList items_;
};

}  // namespace casoru
