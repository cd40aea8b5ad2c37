#pragma once
// The privacy policy and the terms and conditions the application carries
// as constant text, so both can be read before anyone signs in and without
// a network. A paragraph that starts with "• " is a list item; anything
// else (a lone "•" glued to the word included) is running text.
//
//   const LegalDocument& doc = LegalDocuments::privacyPolicy();
//   for (const LegalSection& s : doc.sections) ...

#include <QList>
#include <QString>
#include <QStringList>

namespace casoru {

struct LegalSection {
    QString title;
    QStringList paragraphs;
};

struct LegalDocument {
    QString title;
    // Shown as written; never parsed.
    QString lastUpdated;
    QList<LegalSection> sections;
};

class LegalDocuments {
public:
    static const LegalDocument& privacyPolicy();
    static const LegalDocument& terms();

    static bool isListItem(const QString& paragraph);
    // The item's text without its "• " marker; running text unchanged.
    static QString itemText(const QString& paragraph);
};

}  // namespace casoru
