#pragma once
// The logic of ShareConfirmDialog.qml: the second step of a share by e-mail.
// The server sent a one-time code to the owner; the share takes effect only
// once the owner types it back here, so nobody can share the owner's devices
// without the owner.
//
//   auto* d = new ShareConfirmDialogState(id, 2, "a@b.co", "your device", "Lamp, Fan", parent);
//   ... the view binds to d; d->setCode("123456"); d->confirm();
//   connect(d, &ShareConfirmDialogState::finished, ...);   // once: result() is true, false or none
//
// A refused code keeps the dialog open with the server's message, for
// another try or Cancel; its actions do nothing while a confirm is under way.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include <qcoro/qcorotask.h>

namespace casoru {

class ShareConfirmDialogState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the sharing page for each share it starts")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message CONSTANT)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool open READ isOpen NOTIFY finished)
public:
    ShareConfirmDialogState(QString confirmationId, int deviceCount, QString email, QString sentTo,
                            QString deviceSummary, QObject* parent = nullptr);
    ~ShareConfirmDialogState() override;

    QString title() const { return QStringLiteral("Confirm sharing"); }
    QString message() const { return message_; }
    QString code() const { return code_; }
    void setCode(const QString& code);
    QString errorText() const { return error_.value_or(QString()); }
    bool busy() const { return busy_; }
    bool isOpen() const { return !done_; }
    const QString& confirmationId() const { return confirmationId_; }

    // "Enter the code we sent to <place> to share <n device(s)> (<summary>)
    // with <e-mail>. This stops anyone sharing your devices without you."
    static QString messageFor(int deviceCount, const QString& email, const QString& sentTo,
                              const QString& deviceSummary);

    // "Confirm & share" (and Enter in the code field): nothing while busy.
    Q_INVOKABLE void confirm();
    // "Cancel": closes with false; nothing while busy.
    Q_INVOKABLE void cancel();
    // Closed some other way (Escape, the page going): closes with none.
    Q_INVOKABLE void dismiss();
    QCoro::Task<> confirmNow();

    // True once confirmed, false when cancelled, none when dismissed or open.
    std::optional<bool> result() const { return result_; }

signals:
    void changed();
    // Once, when the dialog closes.
    void finished();

private:
    static QCoro::Task<> doConfirm(QPointer<ShareConfirmDialogState> self);
    void finish(std::optional<bool> result);

    QString confirmationId_;
    QString message_;
    QString code_;
    std::optional<QString> error_;
    bool busy_ = false;
    bool done_ = false;
    std::optional<bool> result_;
};

}  // namespace casoru
