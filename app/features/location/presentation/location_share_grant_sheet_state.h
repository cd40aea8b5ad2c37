#pragma once
// The grant sheet's own values, made afresh each time the sheet opens: the
// text typed, the precision, the expiry, and the person the text was found
// to name. "Grant access" first finds the person and shows who it is; the
// next press hands that person to the screen (`accepted`), which grants.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/services/location_share.h"

namespace casoru {

class LocationShareGrantSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString precision READ precision NOTIFY changed)
    Q_PROPERTY(QStringList expiryLabels READ expiryLabels CONSTANT)
    Q_PROPERTY(QString expiryLabel READ expiryLabel NOTIFY changed)
    Q_PROPERTY(bool resolving READ resolving NOTIFY changed)
    // "Share with <name> (<detail>)?" once the text names one person.
    Q_PROPERTY(QString confirmation READ confirmation NOTIFY changed)
public:
    static constexpr const char* kBlankTarget = "Enter a user ID or username";
    static constexpr const char* kAmbiguous = "Several people match \"%1\" — enter their user name or e-mail address";
    static constexpr const char* kLookupFailed = "Could not look up that user";

    struct ExpiryChoice {
        const char* label;
        std::optional<int> hours;
    };
    static const QList<ExpiryChoice>& expiryChoices();

    explicit LocationShareGrantSheetState(QObject* parent = nullptr);

    QString text() const { return text_; }
    QString precision() const { return locationPrecisionName(precision_); }
    QStringList expiryLabels() const;
    QString expiryLabel() const;
    std::optional<int> expiryHours() const { return hours_; }
    bool resolving() const { return resolving_; }
    QString confirmation() const { return resolvedId_.isEmpty() ? QString() : confirmation_; }
    QString resolvedUserId() const { return resolvedId_; }

    // A new text forgets the person found for the old one.
    Q_INVOKABLE void setText(const QString& text);
    Q_INVOKABLE void setPrecision(const QString& precision);
    Q_INVOKABLE void setExpiryLabel(const QString& label);
    // "Grant access".
    Q_INVOKABLE void submit();
    QCoro::Task<> submitNow();

signals:
    void changed();
    // {targetUserId, precision, expiresAfterHours (null: no expiry)}.
    void accepted(const QVariantMap& request);

private:
    static QCoro::Task<> doSubmit(QPointer<LocationShareGrantSheetState> self);
    void accept();

    QString text_;
    LocationSharingPrecision precision_ = LocationSharingPrecision::exact;
    std::optional<int> hours_;
    bool resolving_ = false;
    QString resolvedFor_;
    QString resolvedId_;
    QString confirmation_;
};

}  // namespace casoru
