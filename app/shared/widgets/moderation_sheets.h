#pragma once
// The logic behind confirmBlockUser and showReportSheet (Moderation.qml):
// the dialog's texts, the block request with its notice, and the report
// sheet's reason, details and submission.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class BlockUserState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString displayName READ displayName WRITE setDisplayName NOTIFY changed)
    Q_PROPERTY(QString userId MEMBER userId_ NOTIFY changed)
    // The calling screen; the notice is shown only while it exists.
    Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body CONSTANT)
public:
    using QObject::QObject;

    static QString titleFor(const QString& displayName);

    QString displayName() const { return displayName_; }
    void setDisplayName(const QString& name);
    QQuickItem* context() const { return context_; }
    void setContext(QQuickItem* item);
    QString title() const { return titleFor(displayName_); }
    QString body() const;

    // The dialog closed with yes: block, tell the user, answer through finished.
    Q_INVOKABLE void block();

signals:
    void changed();
    void finished(bool blocked);

private:
    QString displayName_;
    QString userId_;
    QPointer<QQuickItem> context_;
};

class ReportSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList reasons READ reasons CONSTANT)
    Q_PROPERTY(QString reason READ reason WRITE setReason NOTIFY changed)
    Q_PROPERTY(QString details READ details WRITE setDetails NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
    Q_PROPERTY(QString targetType MEMBER targetType_ NOTIFY changed)
    // A text, or undefined/null when the report has no target id.
    Q_PROPERTY(QVariant targetId MEMBER targetId_ NOTIFY changed)
    Q_PROPERTY(QString reportedText MEMBER reportedText_ NOTIFY changed)
    Q_PROPERTY(QQuickItem* context READ context WRITE setContext NOTIFY changed)
public:
    using QObject::QObject;

    // [{key, label}] in display order.
    static QVariantList reasons();

    QString reason() const { return reason_; }
    void setReason(const QString& key);
    QString details() const { return details_; }
    void setDetails(const QString& text);
    bool submitting() const { return submitting_; }
    QQuickItem* context() const { return context_; }
    void setContext(QQuickItem* item);

    Q_INVOKABLE void submit();
    // The sheet has closed with `accepted`: thank the user when it was.
    Q_INVOKABLE void sheetClosed(bool accepted);

signals:
    void changed();
    // The sheet closes with the report's answer.
    void closeWith(bool accepted);

private:
    QString reason_ = QStringLiteral("harmful");
    QString details_;
    bool submitting_ = false;
    QString targetType_;
    QVariant targetId_;
    QString reportedText_;
    QPointer<QQuickItem> context_;
};

}  // namespace casoru
