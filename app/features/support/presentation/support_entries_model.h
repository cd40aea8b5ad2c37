#pragma once
// The entries of a support conversation as the view lists them, oldest
// first: typed texts, voice messages with the file their play button plays,
// and the lines of a support call. Entries are only ever added.

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace casoru {

struct SupportEntry {
    QString text;
    bool isUser = false;
    bool isVoice = false;
    std::optional<QString> audioPath;
};

class SupportEntriesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a support screen's state makes its entries")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { TextRole = Qt::UserRole + 1, IsUserRole, IsVoiceRole, HasAudioRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(entries_.size()); }
    void append(SupportEntry entry);
    const SupportEntry* at(int row) const;
    const std::vector<SupportEntry>& entries() const { return entries_; }

signals:
    void countChanged();

private:
    std::vector<SupportEntry> entries_;
};

}  // namespace casoru
