/*
 * Gives QML a document name to set and three read-only values that follow from it. Only the name
 * is stored, and all four properties share the changed signal, so one write makes every binding
 * read again. The conversion of the sections is static and needs no instance.
 */
#pragma once
// One built-in legal document as LegalDocumentView.qml draws it.
//
//   LegalDocumentState { document: "privacy" }   // or "terms"
//   sections: [{title, paragraphs: [{text, listItem}]}]

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace casoru {

struct LegalDocument;

class LegalDocumentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString document READ document WRITE setDocument NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString lastUpdated READ lastUpdated NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
public:
    explicit LegalDocumentState(QObject* parent = nullptr);

    QString document() const { return document_; }
    void setDocument(const QString& document);
    QString title() const;
    QString lastUpdated() const;
    QVariantList sections() const;

    static QVariantList sectionsOf(const LegalDocument& doc);

signals:
    void changed();

private:
    const LegalDocument& doc() const;

    // Must stay a name that doc() can resolve.
    QString document_ = QStringLiteral("privacy");
};

}  // namespace casoru
