#pragma once
// The logic of ContactsScreen.qml: the address book (painted from the
// per-user cache "contacts:<user id>" first, then from the server), the
// contact dialog that adds or edits one entry, deletion, and the connection
// sheet that searches the service's users and sends a connection request.
//
// The list changes only through this screen's own add, edit and delete; the
// cache is written only after a successful load. A failed add, edit or delete
// leaves the list as it was and goes to the application's error guard.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/features/contacts/data/contacts_service.h"
#include "app/shared/services/connections_api.h"

namespace casoru {

class RowListModel;

class ContactsScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY changed)
    Q_PROPERTY(QObject* contacts READ contactsModel CONSTANT)

    Q_PROPERTY(bool dialogOpen READ dialogOpen NOTIFY dialogChanged)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY dialogChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY dialogChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY dialogChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY dialogChanged)

    Q_PROPERTY(bool sheetOpen READ sheetOpen NOTIFY sheetChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY sheetChanged)
    Q_PROPERTY(QObject* results READ resultsModel CONSTANT)
    Q_PROPERTY(bool searching READ searching NOTIFY sheetChanged)
    Q_PROPERTY(bool searched READ searched NOTIFY sheetChanged)
    Q_PROPERTY(bool requesting READ requesting NOTIFY sheetChanged)
    Q_PROPERTY(bool canSearch READ canSearch NOTIFY sheetChanged)
    Q_PROPERTY(bool noResults READ noResults NOTIFY sheetChanged)
    Q_PROPERTY(QString searchLabel READ searchLabel NOTIFY sheetChanged)

    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    static constexpr const char* kCachePrefix = "contacts:";

    explicit ContactsScreenState(QObject* parent = nullptr);
    ~ContactsScreenState() override;

    bool loading() const { return loading_; }
    // Only a spinner while nothing is there to show yet.
    bool showSpinner() const { return loading_ && contacts_.isEmpty(); }
    const QList<Contact>& contacts() const { return contacts_; }
    RowListModel* contactRows() const { return rows_; }
    QObject* contactsModel() const;

    bool dialogOpen() const { return dialogOpen_; }
    bool editing() const { return editing_.has_value(); }
    QString dialogTitle() const;
    QString name() const { return name_; }
    QString email() const { return email_; }
    QString phone() const { return phone_; }
    void setName(const QString& v);
    void setEmail(const QString& v);
    void setPhone(const QString& v);

    bool sheetOpen() const { return sheetOpen_; }
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& v);
    const QList<ConnectionSearchResult>& hits() const { return hits_; }
    RowListModel* resultRows() const { return results_; }
    QObject* resultsModel() const;
    bool searching() const { return searching_; }
    bool searched() const { return searched_; }
    bool requesting() const { return requesting_; }
    // The "Search" button: no search runs and the trimmed text is not empty.
    bool canSearch() const { return !searching_ && !searchText_.trimmed().isEmpty(); }
    bool noResults() const { return !searching_ && searched_ && hits_.isEmpty(); }
    QString searchLabel() const;

    Q_INVOKABLE void load();
    // The contact dialog, for a new entry or the listed one at row.
    Q_INVOKABLE void openNewContact();
    Q_INVOKABLE void openEdit(int row);
    Q_INVOKABLE void closeDialog();
    // Closes the dialog, then sends it.
    Q_INVOKABLE void saveDialog();
    // The question the delete confirmation asks about the entry at row.
    Q_INVOKABLE QString deleteQuestion(int row) const;
    // Deletes at once; the view asks first.
    Q_INVOKABLE void remove(int row);

    Q_INVOKABLE void openSheet();
    Q_INVOKABLE void closeSheet();
    // The button: only when canSearch.
    Q_INVOKABLE void search();
    // The keyboard's search action: whenever the trimmed text is not empty.
    Q_INVOKABLE void submitSearch();
    // Asks the hit at row for a connection.
    Q_INVOKABLE void requestConnection(int row);

    // Awaitable forms (tests).
    QCoro::Task<> loadNow();
    QCoro::Task<> saveDialogNow();
    QCoro::Task<> removeNow(int row);
    QCoro::Task<> searchNow();
    QCoro::Task<> requestConnectionNow(int row);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void dialogChanged();
    void sheetChanged();

private:
    static QCoro::Task<> doLoad(QPointer<ContactsScreenState> self);
    static QCoro::Task<> doSave(QPointer<ContactsScreenState> self, std::optional<Contact> editing,
                                nlohmann::ordered_json body);
    static QCoro::Task<> doRemove(QPointer<ContactsScreenState> self, QString id);
    static QCoro::Task<> doSearch(QPointer<ContactsScreenState> self, QString text);
    static QCoro::Task<> doRequest(QPointer<ContactsScreenState> self, QString email);
    static QCoro::Task<> writeCache(QString key, nlohmann::ordered_json document);
    static QCoro::Task<QString> userIdOf(QPointer<ContactsScreenState> self);
    void setContacts(QList<Contact> list);
    void setHits(QList<ConnectionSearchResult> list);
    void resetSheet();

    bool loading_ = true;
    QList<Contact> contacts_;
    RowListModel* rows_;

    bool dialogOpen_ = false;
    std::optional<Contact> editing_;
    QString name_, email_, phone_;

    bool sheetOpen_ = false;
    QString searchText_;
    QList<ConnectionSearchResult> hits_;
    RowListModel* results_;
    bool searching_ = false;
    bool searched_ = false;
    bool requesting_ = false;
    // Which opening of the sheet a search or request belongs to.
    int sheetSerial_ = 0;

    std::optional<QString> userId_;
    bool autoLoad_ = false;
};

}  // namespace casoru
