#pragma once
// The logic of LocalAiSettingsPage: the model hub token (the user's own in
// the secure store, else the run-time default), the remote catalog's
// address and the default prompt of five use cases.
//
// The page is busy from its start until the token state is read, and again
// while a token is saved or cleared. Every path ends the busy state: a store
// that fails (no keyring daemon is common) shows what failed and leaves the
// page usable. The stored token is never shown.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace casoru {

class LocalAiContainer;

class LocalAiSettingsPageState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(casoru::LocalAiContainer* container READ container WRITE setContainer NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasOverride READ hasOverride NOTIFY changed)
    Q_PROPERTY(bool tokenSet READ tokenSet NOTIFY changed)
    Q_PROPERTY(bool obscure READ obscure NOTIFY changed)
    Q_PROPERTY(QString tokenDraft READ tokenDraft WRITE setTokenDraft NOTIFY changed)
    Q_PROPERTY(QString urlDraft READ urlDraft WRITE setUrlDraft NOTIFY changed)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY changed)
    Q_PROPERTY(QString tokenHint READ tokenHint NOTIFY changed)
    Q_PROPERTY(bool canClear READ canClear NOTIFY changed)
    // {task (value name), label} per default prompt row, in order.
    Q_PROPERTY(QVariantList promptRows READ promptRows CONSTANT)
public:
    explicit LocalAiSettingsPageState(QObject* parent = nullptr);
    ~LocalAiSettingsPageState() override;

    void classBegin() override {}
    void componentComplete() override;

    LocalAiContainer* container() const { return container_; }
    void setContainer(LocalAiContainer* container);
    bool busy() const { return busy_; }
    bool hasOverride() const { return hasOverride_; }
    bool tokenSet() const { return tokenSet_; }
    bool obscure() const { return obscure_; }
    QString tokenDraft() const { return tokenDraft_; }
    void setTokenDraft(const QString& text);
    QString urlDraft() const { return urlDraft_; }
    void setUrlDraft(const QString& text);
    QString statusLine() const;
    QString tokenHint() const;
    bool canClear() const { return !busy_ && hasOverride_; }
    QVariantList promptRows() const;

    // Reads the token state and the stored address; the page does it once.
    Q_INVOKABLE void load();
    Q_INVOKABLE void saveToken();
    Q_INVOKABLE void clearToken();
    Q_INVOKABLE void toggleObscure();
    Q_INVOKABLE void openTokenPage();
    // An address that is not https is refused and not stored.
    Q_INVOKABLE bool saveUrl();
    Q_INVOKABLE QString promptOf(const QString& task) const;
    Q_INVOKABLE bool savePrompt(const QString& task, const QString& text);
    // Removes the stored prompt; answers the built-in default (empty).
    Q_INVOKABLE QString resetPrompt(const QString& task);

signals:
    void changed();

private:
    static void notify(const QString& text);

    QPointer<LocalAiContainer> container_;
    bool complete_ = false;
    bool loadStarted_ = false;
    bool busy_ = true;
    bool hasOverride_ = false;
    bool tokenSet_ = false;
    bool obscure_ = true;
    QString tokenDraft_;
    QString urlDraft_;
};

}  // namespace casoru
