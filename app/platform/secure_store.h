#pragma once
// The secure store: secrets of this application (session tokens, saved
// accounts, keys). Never put a secret in the preferences store or a log.
//
// SecureStore::instance() is the Secret Service (libsecret) when one answers;
// every item carries the attributes application="casoru" and key=<key>, so
// keys() / readAll() / removeAll() see and delete only this application's
// items, never another program's. The libsecret calls block on D-Bus, so they
// run on one worker thread, in order; the API is awaitable from the UI thread:
//
//   auto& store = SecureStore::instance();
//   co_await store.write("auth_token", token);
//   std::optional<QString> t = co_await store.read("auth_token");
//   co_await store.remove("auth_token");
//
// When no Secret Service is reachable, the store says so once on the debug
// sink and keeps the secrets in AppPaths::supportDir()/secure_store.json,
// readable only by the user (0600). A damaged file is moved aside (its name
// stamped with the time), the user is told once, and the store goes on
// empty. Failures raise SecureStoreError.
//
// Tests install MemorySecureStore:
//   auto* mem = new MemorySecureStore;
//   SecureStore::setInstance(std::unique_ptr<SecureStore>(mem));
//   mem->setFailing(true);   // every call now raises SecureStoreError

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace casoru {

class SecureStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether the Secret Service shows its own prompt to unlock the keyring that
// holds this application's secrets right now: a read or write waits on the
// person in front of it meanwhile, and the sign-in page says so.
//
//   connect(&SecureStoreUnlockPrompt::current(), &SecureStoreUnlockPrompt::changed, ...);
//   SecureStoreUnlockPrompt::current().isOpen();
class SecureStoreUnlockPrompt : public QObject {
    Q_OBJECT
public:
    bool isOpen() const { return open_ > 0; }
    // Told by the store as a prompt opens and closes (UI thread).
    void setOpen(bool open);
    static SecureStoreUnlockPrompt& current();

signals:
    void changed();

private:
    int open_ = 0;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a missing key is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;
    // Every item of this application, by key.
    virtual QCoro::Task<QMap<QString, QString>> readAll() = 0;
    virtual QCoro::Task<QStringList> keys();
    // Removes every item of this application and nothing else.
    virtual QCoro::Task<> removeAll() = 0;

    // "secret-service", "file" or "memory" (for diagnostics).
    virtual QString backendName() const = 0;
    // Whether the secrets go to the private file because no Secret Service
    // answered (the automatic store makes its choice first).
    virtual QCoro::Task<bool> keepsSecretsInFile();
    // True only the first time it is asked: the user hears about the
    // private file once for the store in force.
    bool firstFileNotice() { return !std::exchange(fileNoticeGiven_, true); }

    static SecureStore& instance();
    // The application's store: the Secret Service, or the private file when none answers.
    static std::unique_ptr<SecureStore> makeDefault();
    // Replaces the application's store (nullptr: back to the automatic choice
    // on next use); answers the previous one.
    static std::unique_ptr<SecureStore> setInstance(std::unique_ptr<SecureStore> store);

private:
    bool fileNoticeGiven_ = false;
};

// Secrets in memory, for tests. Optionally answers on a later turn of the
// event loop, as the real store does, so interleavings can be tested.
class MemorySecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;
    QCoro::Task<> removeAll() override;
    QString backendName() const override { return QStringLiteral("memory"); }

    void setFailing(bool failing) { failing_ = failing; }
    void setAsync(bool async) { async_ = async; }
    // Direct access for assertions.
    const QMap<QString, QString>& data() const { return data_; }
    QMap<QString, QString>& data() { return data_; }

private:
    QCoro::Task<> enter();
    QMap<QString, QString> data_;
    bool failing_ = false;
    bool async_ = false;
};

// Secrets in one JSON file readable only by the user; the fallback when no
// Secret Service answers.
class FileSecureStore final : public SecureStore {
public:
    explicit FileSecureStore(QString filePath);
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;
    QCoro::Task<> removeAll() override;
    QString backendName() const override { return QStringLiteral("file"); }

    static QString defaultPath();

private:
    QMap<QString, QString> load() const;
    void save(const QMap<QString, QString>& data) const;
    QString path_;
    mutable bool toldUnsaved_ = false;
};

// The Secret Service through libsecret. A locked keyring is unlocked through
// the service's own prompt before anything is read or written, so that a
// locked keyring never reads as one without a session.
class SecretServiceStore final : public SecureStore {
public:
    explicit SecretServiceStore(QString application = QStringLiteral("casoru"));
    ~SecretServiceStore() override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;
    QCoro::Task<> removeAll() override;
    QString backendName() const override { return QStringLiteral("secret-service"); }

    // Whether a Secret Service answers on the session bus (blocking; call it
    // off the UI thread). On failure, why in *error.
    static bool probe(QString* error = nullptr);

private:
    struct Worker;
    QString application_;
    std::unique_ptr<Worker> worker_;
};

}  // namespace casoru
