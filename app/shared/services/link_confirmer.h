#pragma once
// The question a link asks before it acts for the user ("Start a call?").
// The link service owns the question; a dialog above this layer answers it
// (start-up hands the link service that dialog's prompt).

#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

struct LinkConfirmation {
    QString icon;  // "videocam", "phone" or "bolt"
    QString title;
    QString text;
    QString cancelLabel = QStringLiteral("Cancel");
    QString confirmLabel;
};

class LinkConfirmer {
public:
    virtual ~LinkConfirmer() = default;
    // The user's choice; no when nothing can ask.
    virtual QCoro::Task<bool> ask(LinkConfirmation question) = 0;
};

}  // namespace casoru
