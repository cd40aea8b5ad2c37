#pragma once
// The account header at the top of the drawer and its switcher sheet: the
// active account, the saved accounts, and the three actions of the sheet
// (switch, add, remove). AccountHeader.qml shows it; the drawer places that
// component in its header slot.

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "app/core/row_list_model.h"
#include "app/shared/services/account_store.h"

namespace casoru {

class AccountHeaderState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString activeUserId READ activeUserId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString avatarUrl READ avatarUrl NOTIFY changed)
    // The name, else the e-mail, else a single blank.
    Q_PROPERTY(QString shownName READ shownName NOTIFY changed)
    // The avatar's letter for the shown name.
    Q_PROPERTY(QString initial READ initial NOTIFY changed)
    // Whether the e-mail line shows under the name.
    Q_PROPERTY(bool showEmail READ showEmail NOTIFY changed)
    // One row per saved account, roles: userId, label, email, showEmail,
    // avatarUrl, initial, active.
    Q_PROPERTY(casoru::RowListModel* accounts READ accountModel CONSTANT)
    Q_PROPERTY(bool switching READ switching NOTIFY changed)

public:
    explicit AccountHeaderState(QObject* parent = nullptr);

    QString activeUserId() const { return activeUserId_; }
    QString name() const { return name_; }
    QString email() const { return email_; }
    QString avatarUrl() const { return avatarUrl_; }
    QString shownName() const;
    QString initial() const { return avatarInitial(shownName()); }
    bool showEmail() const;
    QVariantList accountRows() const;
    RowListModel* accountModel() const { return model_; }
    bool switching() const { return switching_; }
    const QList<SavedAccount>& accounts() const { return accounts_; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void openSwitcher();
    Q_INVOKABLE void switchTo(const QString& userId);
    Q_INVOKABLE void addAccount();
    Q_INVOKABLE void removeAccount(const QString& userId);

    // The same actions, awaitable (tests).
    QCoro::Task<> loadAsync();
    QCoro::Task<> openSwitcherAsync();
    QCoro::Task<> switchToAsync(SavedAccount account);
    QCoro::Task<> addAccountAsync();
    QCoro::Task<> removeAccountAsync(SavedAccount account);

    // A picture on "localhost" or "127.0.0.1" is served from the API base's
    // scheme, host and port; any other address stays as it is.
    Q_INVOKABLE static QString normalizeMediaUrl(const QString& address);
    // The avatar's letter: the label's first ASCII letter or digit, upper
    // case; empty when it has none (the avatar then shows a person icon).
    Q_INVOKABLE static QString avatarInitial(const QString& label);

signals:
    void changed();
    void sheetRequested();
    void closeSheetRequested();
    void closeDrawerRequested();

private:
    SavedAccount findAccount(const QString& userId) const;

    QString activeUserId_;
    QString name_;
    QString email_;
    QString avatarUrl_;
    QList<SavedAccount> accounts_;
    bool switching_ = false;
    RowListModel* model_;
};

}  // namespace casoru
