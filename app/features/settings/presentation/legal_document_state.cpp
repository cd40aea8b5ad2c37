/*
 * Turns a chosen document name into the values a QML page binds to. Title, date and sections are
 * read through doc() whenever they are asked for, so a new name reaches the page by the changed
 * signal alone.
 */
#include "app/features/settings/presentation/legal_document_state.h"

#include <QVariantMap>

#include "app/features/settings/domain/legal_documents.h"

namespace casoru {

LegalDocumentState::LegalDocumentState(QObject* parent) : QObject(parent) {}

void LegalDocumentState::setDocument(const QString& document)
{
    if (document == document_)
        return;
    document_ = document;
    emit changed();
}

const LegalDocument& LegalDocumentState::doc() const
{
    // Any name but exactly "terms", even an empty one, gives the privacy policy.
    return document_ == QLatin1String("terms") ? LegalDocuments::terms() : LegalDocuments::privacyPolicy();
}

QString LegalDocumentState::title() const
{
    return doc().title;
}

QString LegalDocumentState::lastUpdated() const
{
    return doc().lastUpdated;
}

QVariantList LegalDocumentState::sections() const
{
    return sectionsOf(doc());
}

QVariantList LegalDocumentState::sectionsOf(const LegalDocument& doc)
{
    QVariantList out;
    for (const LegalSection& s : doc.sections) {
        QVariantList paragraphs;
        // A paragraph's raw string also tells whether it is a list item, so both values are taken
        // from p here.
        for (const QString& p : s.paragraphs)
            paragraphs << QVariantMap{{QStringLiteral("text"), LegalDocuments::itemText(p)},
                                      {QStringLiteral("listItem"), LegalDocuments::isListItem(p)}};
        out << QVariantMap{{QStringLiteral("title"), s.title}, {QStringLiteral("paragraphs"), paragraphs}};
    }
    return out;
}

}  // namespace casoru
