#pragma once
// The logic of the socket edit sheet: the socket's name, its icon chosen
// from five groups with a search over the labels and keys, and the two ways
// out (save with a name, or delete).
//
//   SocketEditSheetState sheet;
//   sheet.begin("Fan", "fan");
//   sheet.setQuery("maker");        // Kitchen: coffee-maker
//   sheet.choose("coffee-maker");
//   sheet.save();                   // saved("Fan", "coffee-maker"), or nameError

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class SocketEditSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the device settings page")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString nameError READ nameError NOTIFY changed)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY changed)
    Q_PROPERTY(QString query READ query NOTIFY changed)
    Q_PROPERTY(QString selected READ selected NOTIFY changed)
    Q_PROPERTY(QVariantList groups READ groups NOTIFY changed)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY changed)
public:
    struct Group {
        const char* title;
        QStringList keys;
    };
    static const QList<Group>& iconGroups();

    using QObject::QObject;

    QString name() const { return name_; }
    QString nameError() const { return nameError_; }
    QString search() const { return search_; }
    QString query() const { return query_; }
    QString selected() const { return selected_; }
    // [{title, choices: [{key, label, asset, selected}]}], groups without a match left out.
    QVariantList groups() const;
    // Set when no group is shown.
    QString noMatchText() const;

    // "icon_default" → "Default"; "coffee-maker" → "Coffee Maker".
    static QString iconLabel(const QString& key);
    bool matches(const QString& key) const;
    bool isSelected(const QString& key) const;

    // A fresh sheet for a socket; an absent or empty icon opens as "icon_default".
    void begin(const QString& name, const QString& icon);
    void setName(const QString& name);
    void setSearch(const QString& text);
    Q_INVOKABLE void choose(const QString& key);
    // Emits saved with the trimmed name, or sets "Enter a socket name".
    Q_INVOKABLE void save();
    Q_INVOKABLE void requestDelete() { emit deleteRequested(); }

signals:
    void changed();
    void saved(const QString& name, const QString& icon);
    void deleteRequested();

private:
    QString name_;
    QString nameError_;
    QString search_;
    QString query_;
    QString selected_;
};

}  // namespace casoru
