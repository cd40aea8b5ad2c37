#pragma once
// The logic of NewConversationDialog.qml and NewCallDialog.qml: the
// person picker over the screen's connections and address-book contacts,
// one search field filtering both, contacts counted as connections by
// e-mail, and (new conversation only) the user search with its connection
// request.
//
//   NewConversationDialogState d;              // the dialog's view makes one
//   d.setPeople(screen.dialogConnections(), screen.dialogContacts());
//   d.setQuery("ann smi");                     // first and last name match
//   d.selectContactAt(0);                      // selected(record) or a notice
//
// Answers that arrive after the dialog has gone change nothing; of two user
// searches only the later one's answer is shown.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

#include "app/features/contacts/data/contacts_service.h"
#include "app/shared/services/connections_api.h"

namespace casoru::messages {

class NewConversationDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QVariantList connectionRows READ connectionRows NOTIFY changed)
    Q_PROPERTY(QVariantList contactRows READ contactRows NOTIFY changed)
    Q_PROPERTY(bool showConnectionSearch READ showConnectionSearch NOTIFY changed)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY changed)
    Q_PROPERTY(bool canSearch READ canSearch NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool hasSearched READ hasSearched NOTIFY changed)
    Q_PROPERTY(bool sendingRequest READ sendingRequest NOTIFY changed)
    Q_PROPERTY(QVariantList searchResults READ searchResultRows NOTIFY changed)
public:
    using Json = nlohmann::ordered_json;

    explicit NewConversationDialogState(QObject* parent = nullptr);

    // Person records {userId, email, firstName, lastName, pictureUrl, status}
    // and the contacts, as the screen holds them when the dialog opens.
    void setPeople(std::vector<Json> connections, QList<Contact> contacts);
    Q_INVOKABLE void setPeopleFrom(QObject* screen);

    QString query() const { return query_; }
    void setQuery(const QString& query);
    // The listed people: {label, subtitle, initial} per row.
    QVariantList connectionRows() const;
    // {label, subtitle, callSubtitle, initial, connected, voiceTip, videoTip}.
    QVariantList contactRows() const;
    const std::vector<Json>& listedConnections() const { return listedConnections_; }
    const QList<Contact>& listedContacts() const { return listedContacts_; }

    static QString personLabel(const Json& person);
    static QString contactLabel(const Contact& contact);
    static QString contactSubtitle(const Contact& contact);
    // The connection with the contact's e-mail (letter case and spaces aside).
    static std::optional<Json> matchConnection(const Contact& contact, const std::vector<Json>& connections);

    Q_INVOKABLE void selectConnectionAt(int row);
    Q_INVOKABLE void selectContactAt(int row);
    Q_INVOKABLE void callConnectionAt(int row, bool video);
    Q_INVOKABLE void callContactAt(int row, bool video);

    // --- the connection-request panel ---
    bool showConnectionSearch() const { return showConnectionSearch_; }
    Q_INVOKABLE void toggleConnectionSearch();
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    bool canSearch() const { return !searching_ && !searchText_.trimmed().isEmpty(); }
    bool searching() const { return searching_; }
    bool hasSearched() const { return hasSearched_; }
    bool sendingRequest() const { return sendingRequest_; }
    const QList<ConnectionSearchResult>& results() const { return results_; }
    QVariantList searchResultRows() const;
    Q_INVOKABLE void runConnectionSearch();
    QCoro::Task<> search();
    Q_INVOKABLE void sendConnectionRequestAt(int row);
    QCoro::Task<> sendConnectionRequest(QString email);

signals:
    void changed();
    // A person was chosen: the chat opens with that person record.
    void selected(const QVariantMap& person);
    // A call to that person record.
    void callRequested(const QVariantMap& person, bool video);
    // The dialog closes (a request was sent).
    void closeRequested();

private:
    static QCoro::Task<> doSearch(QPointer<NewConversationDialogState> self, QString text, quint64 serial);
    static QCoro::Task<> doRequest(QPointer<NewConversationDialogState> self, QString email);
    void refilter();

    std::vector<Json> connections_;
    QList<Contact> contacts_;
    std::vector<Json> listedConnections_;
    QList<Contact> listedContacts_;
    QString query_;
    bool showConnectionSearch_ = false;
    QString searchText_;
    bool searching_ = false;
    bool hasSearched_ = false;
    bool sendingRequest_ = false;
    quint64 searchSerial_ = 0;
    QList<ConnectionSearchResult> results_;
};

}  // namespace casoru::messages
