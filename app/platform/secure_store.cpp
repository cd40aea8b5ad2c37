/*
 * Stores named secrets behind one coroutine interface, in the desktop's Secret Service or, when
 * that does not answer, in a JSON file; a third store keeps them in memory. AutoSecureStore puts
 * off the choice until the first operation, moves secrets left in the file into the service, and
 * then forwards each call to the chosen store. Secret Service calls block, so they run on a single
 * worker thread and bring back an Outcome, which Worker::check() turns into a result or a
 * SecureStoreError on the awaiting side. The file store works directly on the calling thread and
 * reads its file anew for each operation that needs the content.
 */
#include "app/platform/secure_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <utility>

#undef signals
#include <libsecret/secret.h>
// GIO's headers have a struct member called signals, which Qt's macro would rewrite. The macro is
// therefore off while libsecret is included and back on for the Qt headers that follow.
#define signals Q_SIGNALS

#include "app/core/debug_print.h"
#include "app/core/json_depth.h"
#include "app/core/service_registry.h"
#include "app/platform/app_paths.h"
#include "app/platform/atomic_file.h"
#include "app/platform/storage_recovery.h"

namespace casoru {

// ---------------------------------------------------------------------------
// Common

void SecureStoreUnlockPrompt::setOpen(bool open)
{
    const bool was = isOpen();
    // Prompts are counted because several may overlap: open, open, close, close gives 1, 2, 1, 0.
    // A close too many stays at 0, so it cannot swallow the next open.
    open_ = std::max(0, open_ + (open ? 1 : -1));
    // Listeners hear only when the answer of isOpen() flips, not about each prompt.
    if (was != isOpen())
        emit changed();
}

SecureStoreUnlockPrompt& SecureStoreUnlockPrompt::current()
{
    return ServiceRegistry::current().state<SecureStoreUnlockPrompt>();
}

QCoro::Task<QStringList> SecureStore::keys()
{
    // The names come out of a full readAll(), so this costs as much as reading the secrets and
    // fails in the same cases. QMap hands them back sorted.
    QMap<QString, QString> all = co_await readAll();
    QStringList names = all.keys();
    co_return names;
}

QCoro::Task<bool> SecureStore::keepsSecretsInFile()
{
    co_return backendName() == QLatin1String("file");
}

namespace {

// Awaiting this gives the event loop one turn: the coroutine always suspends, and a zero timer
// resumes it on the same thread. It needs a thread that runs a Qt event loop, otherwise the
// coroutine never goes on.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const
    {
        QTimer::singleShot(0, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
};

// Chooses the backend on first use: the Secret Service when it answers,
// else the 0600 file. Secrets that an earlier run had to keep in the file
// move into the Secret Service once it is there.
class AutoSecureStore final : public SecureStore {
public:
    // Coroutines still suspended in backend() hold their own reference to this flag, so they can
    // see that the store is gone without touching it.
    ~AutoSecureStore() override { *alive_ = false; }

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        SecureStore* s = co_await backend();
        co_return co_await s->read(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        SecureStore* s = co_await backend();
        co_await s->write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        SecureStore* s = co_await backend();
        co_await s->remove(key);
    }
    QCoro::Task<QMap<QString, QString>> readAll() override
    {
        SecureStore* s = co_await backend();
        co_return co_await s->readAll();
    }
    QCoro::Task<> removeAll() override
    {
        SecureStore* s = co_await backend();
        co_await s->removeAll();
    }
    // Answers "auto" until the first operation has settled the choice, so the name can change
    // during a run.
    QString backendName() const override { return chosen_ ? chosen_->backendName() : QStringLiteral("auto"); }
    // Overridden to wait for the choice. The base version compares backendName(), which is still
    // "auto" before it and would answer false even if the file is chosen later.
    QCoro::Task<bool> keepsSecretsInFile() override
    {
        SecureStore* s = co_await backend();
        co_return co_await s->keepsSecretsInFile();
    }

private:
    // The first caller probes and chooses; callers that arrive meanwhile wait for that result
    // instead of probing again. The members need no lock as long as all callers share one thread,
    // since control changes hands only at a co_await.
    QCoro::Task<SecureStore*> backend()
    {
        if (chosen_)
            co_return chosen_.get();
        // The store may close (with the application's root) while the probe runs.
        const std::shared_ptr<bool> alive = alive_;
        if (!probing_) {
            // Set before the first co_await, so a second caller entering during the probe takes
            // the waiting branch.
            probing_ = true;
            // Shared with the worker's lambda, which may still write the text after this coroutine
            // or the store has gone.
            auto errorText = std::make_shared<QString>();
            probe_ = QtConcurrent::run([errorText] { return SecretServiceStore::probe(errorText.get()); });
            const bool available = co_await probe_;
            // Checked after each wait and before any member is used: once the store is destroyed,
            // chosen_ and probe_ no longer exist, while the local alive does.
            if (!*alive)
                throw SecureStoreError("the secure store was closed");
            if (available) {
                // Stays local until the file's secrets have been adopted. Setting chosen_ earlier
                // would let another caller read the service and miss a secret that has not been
                // moved yet.
                auto store = std::make_unique<SecretServiceStore>();
                co_await adoptFallbackFile(*store);
                if (!*alive)
                    throw SecureStoreError("the secure store was closed");
                chosen_ = std::move(store);
            } else {
                debugPrint(QStringLiteral("[SecureStore] no Secret Service reachable (%1); secrets are kept "
                                          "in a file readable only by this user")
                               .arg(*errorText));
                chosen_ = std::make_unique<FileSecureStore>(FileSecureStore::defaultPath());
            }
        } else {
            // The end of the probe does not mean the choice is made: the first caller may still be
            // moving secrets. Hence the loop, which looks again once per event loop turn.
            co_await probe_;
            if (!*alive)
                throw SecureStoreError("the secure store was closed");
            while (!chosen_) {
                co_await NextTurn{};
                if (!*alive)
                    throw SecureStoreError("the secure store was closed");
            }
        }
        co_return chosen_.get();
    }

    // Copies the file's secrets into the service and deletes the file last. Any failure is only
    // printed and leaves the file in place, so the service is still used and a later run tries
    // again. Being static, it touches no member of an AutoSecureStore that may close while it
    // waits.
    static QCoro::Task<> adoptFallbackFile(SecretServiceStore& store)
    {
        const QString path = FileSecureStore::defaultPath();
        if (!QFile::exists(path))
            co_return;
        try {
            FileSecureStore file(path);
            const QMap<QString, QString> old = co_await file.readAll();
            for (auto it = old.begin(); it != old.end(); ++it) {
                const std::optional<QString> current = co_await store.read(it.key());
                // What the service already holds wins over the file. With a and b in the file and
                // a in the service, only b is written; the same test lets a broken-off move be
                // repeated without overwriting newer values.
                if (!current)
                    co_await store.write(it.key(), it.value());
            }
            QFile::remove(path);
        } catch (const std::exception& e) {
            debugPrint(QStringLiteral("[SecureStore] could not move file secrets into the Secret Service: %1")
                           .arg(QString::fromUtf8(e.what())));
        }
    }

    std::unique_ptr<SecureStore> chosen_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool probing_ = false;
    QFuture<bool> probe_;
};

}  // namespace

// Making the store does no probing and cannot block; that starts with the first operation that
// needs a backend.
std::unique_ptr<SecureStore> SecureStore::makeDefault()
{
    return std::make_unique<AutoSecureStore>();
}

SecureStore& SecureStore::instance()
{
    return ServiceRegistry::current().get<SecureStore>();
}

std::unique_ptr<SecureStore> SecureStore::setInstance(std::unique_ptr<SecureStore> store)
{
    return ServiceRegistry::current().replace<SecureStore>(std::move(store));
}

// ---------------------------------------------------------------------------
// Memory

QCoro::Task<> MemorySecureStore::enter()
{
    if (async_)
        co_await NextTurn{};
    // Each operation awaits enter() before it touches data_, so a failing store throws with its
    // content unchanged. In async mode the error arrives one event loop turn later, as it could
    // from a real service.
    if (failing_)
        throw SecureStoreError("secure store unavailable");
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    co_await enter();
    auto it = data_.constFind(key);
    if (it == data_.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    co_await enter();
    data_.insert(key, value);
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    co_await enter();
    data_.remove(key);
}

QCoro::Task<QMap<QString, QString>> MemorySecureStore::readAll()
{
    co_await enter();
    // QCoro 0.8 moves from a non-const lvalue given to co_return: copy first.
    QMap<QString, QString> copy = data_;
    co_return copy;
}

QCoro::Task<> MemorySecureStore::removeAll()
{
    co_await enter();
    data_.clear();
}

// ---------------------------------------------------------------------------
// File

FileSecureStore::FileSecureStore(QString filePath) : path_(std::move(filePath)) {}

QString FileSecureStore::defaultPath()
{
    return QDir(AppPaths::supportDir()).filePath(QStringLiteral("secure_store.json"));
}

// A missing file is an empty store, the normal state before the first write. A file that exists
// but cannot be opened throws instead: answering "empty" would let the next write() replace
// secrets that are still there.
QMap<QString, QString> FileSecureStore::load() const
{
    QMap<QString, QString> out;
    QFile f(path_);
    if (!f.exists())
        return out;
    if (!f.open(QIODevice::ReadOnly))
        throw SecureStoreError("cannot read the secure-store file: " + f.errorString().toStdString());
    QJsonParseError err{};
    const QByteArray bytes = f.readAll();
    // Nested past any record of ours: unreadable like any damaged file.
    const QJsonDocument doc = jsonDepthWithin(bytes) ? QJsonDocument::fromJson(bytes, &err) : QJsonDocument();
    // Text rejected for its depth never reached the parser, which therefore left no error; it gets
    // the matching code here.
    if (doc.isNull() && err.error == QJsonParseError::NoError)
        err.error = QJsonParseError::DeepNesting;
    f.close();
    // Valid JSON of another shape, such as a top-level array, counts as damaged too.
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        // Nothing in it can be read back: keep it for rescue and go on with
        // an empty store, so that the next sign-in is stored again.
        const QString kept = StorageRecovery::moveAside(path_);
        // The damaged file is still in place. Going on with an empty map would let the next save()
        // overwrite it, so the operation fails instead.
        if (kept.isEmpty())
            throw SecureStoreError("the secure-store file is damaged");
        StorageRecovery::notify(QStringLiteral("Your saved sign-in could not be read, so you may need to sign in "
                                               "again. The damaged file is kept as %1.")
                                    .arg(QFileInfo(kept).fileName()));
        return out;
    }
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        // Entries that are not strings are passed over: {"a":"x","b":1} loads as a alone. As
        // save() writes just the loaded map, the next change drops b from the file.
        if (it.value().isString())
            out.insert(it.key(), it.value().toString());
    }
    return out;
}

void FileSecureStore::save(const QMap<QString, QString>& data) const
{
    QJsonObject obj;
    for (auto it = data.begin(); it != data.end(); ++it)
        obj.insert(it.key(), it.value());
    QString why;
    // Private before any secret is written into it.
    const bool saved = writeFileAtomically(path_, QJsonDocument(obj).toJson(QJsonDocument::Compact),
                                           QFile::ReadOwner | QFile::WriteOwner, &why);
    if (!saved) {
        // The old file still holds the last good sign-in; the user hears once
        // a run that a change could not be kept, not at every later save.
        if (!std::exchange(toldUnsaved_, true))
            StorageRecovery::notify(
                QStringLiteral("Your sign-in could not be saved (%1). The previous one is kept; free some disk "
                               "space and sign in again to keep this one.")
                    .arg(why));
        // Thrown at each failed save, though the notice above is shown once, so a caller can
        // always tell that its change was not kept.
        throw SecureStoreError("cannot write the secure-store file: " + why.toStdString());
    }
    QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner);
}

QCoro::Task<std::optional<QString>> FileSecureStore::read(QString key)
{
    // No copy is kept between calls, so a change made to the file by another FileSecureStore is
    // seen at once.
    const auto data = load();
    auto it = data.constFind(key);
    if (it == data.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> FileSecureStore::write(QString key, QString value)
{
    auto data = load();
    // The same secret again (a key refreshed at every start) costs no
    // rewrite and no wait for the disk.
    const auto held = data.constFind(key);
    if (held != data.constEnd() && *held == value)
        co_return;
    data.insert(key, value);
    save(data);
    co_return;
}

QCoro::Task<> FileSecureStore::remove(QString key)
{
    auto data = load();
    // Removing a key that is not there succeeds without rewriting the file.
    if (data.remove(key) > 0)
        save(data);
    co_return;
}

QCoro::Task<QMap<QString, QString>> FileSecureStore::readAll()
{
    co_return load();
}

QCoro::Task<> FileSecureStore::removeAll()
{
    // Works without load(), so even a damaged file can be removed. A file that is already gone
    // counts as success.
    if (QFile::exists(path_) && !QFile::remove(path_))
        throw SecureStoreError("cannot remove the secure-store file");
    co_return;
}

// ---------------------------------------------------------------------------
// Secret Service

namespace {

const SecretSchema* casoruSchema()
{
    // Static, so the pointer handed to libsecret stays valid for the whole run. The application
    // and key attributes together identify one secret, and the null name ends the list. The
    // service keeps attributes unencrypted, so they carry names, not secret values.
    static const SecretSchema schema = {"com.casoru.casoru.Secret",
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Carries a worker job's result back to the coroutine that awaits it. Both error and value empty
// means the call worked but found no such secret, which read() answers as nullopt.
struct Outcome {
    QString error;  // empty on success
    std::optional<QString> value;
    QMap<QString, QString> all;
};

// Takes the error over and frees it, so the caller must not use it afterwards. Null is allowed and
// still gives a text, because an empty one would pass for success in Worker::check().
QString takeError(GError* error)
{
    QString text = error && error->message ? QString::fromUtf8(error->message) : QStringLiteral("unknown error");
    if (error)
        g_error_free(error);
    return text;
}

// Tells the UI thread that the service's unlock prompt opened or closed.
using PromptTold = std::function<void(bool open)>;

// The keyring that takes this application's items, unlocked through the
// service's own prompt when it is locked. Waits as long as the person takes
// (this runs on the store's worker). A dismissed prompt leaves it locked:
// what is read then is what the service shows of a locked keyring.
void unlockDefaultCollection(const PromptTold& told)
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        // Ignored here: the lookup, store or search that follows in the same job meets its own
        // error and reports it.
        g_clear_error(&error);
        return;
    }
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    // Cleared although unused, since GLib wants the variable null before it is passed to another
    // call.
    g_clear_error(&error);
    // An unlocked keyring skips this block, so the UI is told only when a prompt may really
    // appear. No default collection leaves collection null, and there is nothing to unlock.
    if (collection && secret_collection_get_locked(collection)) {
        told(true);
        GList* objects = g_list_append(nullptr, collection);
        GList* unlocked = nullptr;
        secret_service_unlock_sync(service, objects, nullptr, &unlocked, &error);
        g_clear_error(&error);
        // This list only borrows collection, which is released below, so just its nodes are freed.
        // The unlocked list owns references to its objects and gives them up too.
        g_list_free(objects);
        g_list_free_full(unlocked, g_object_unref);
        // Sent however the unlock ended, so each told(true) has its told(false) and the prompt
        // count returns to where it was.
        told(false);
    }
    if (collection)
        g_object_unref(collection);
    g_object_unref(service);
}

Outcome lookupSync(const QByteArray& app, const QByteArray& key)
{
    Outcome out;
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(casoruSchema(), nullptr, &error, "application", app.constData(), "key",
                                                key.constData(), nullptr);
    if (error) {
        out.error = takeError(error);
    } else if (secret) {
        // Copied before the buffer is released; secret_password_free() also wipes it, which a
        // plain g_free() would not. A null secret without an error is simply "not found" and
        // leaves value unset.
        out.value = QString::fromUtf8(secret);
        secret_password_free(secret);
    }
    return out;
}

// The object path of the collection the service's default alias names.
// When it names none (a session without a login keyring), the service makes
// one through its own prompt and names it the default; empty, with why in
// *problem, when none can be had.
QByteArray defaultCollectionSync(QString* problem)
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        *problem = takeError(error);
        return {};
    }
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    // A keyring is created only when the lookup worked and found none. If the lookup itself
    // failed, one may well exist, so the error is reported instead.
    if (!collection && !error)
        collection = secret_collection_create_sync(service, "Default keyring", SECRET_COLLECTION_DEFAULT,
                                                   SECRET_COLLECTION_CREATE_NONE, nullptr, &error);
    QByteArray path;
    if (collection) {
        // The path belongs to the proxy, so it is copied into the QByteArray before the unref.
        path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));
        g_object_unref(collection);
    } else {
        *problem = error ? takeError(error) : QStringLiteral("making one was declined");
    }
    g_object_unref(service);
    return path;
}

// *collection: the default collection found by an earlier write (worker
// thread only), found again after a write into it failed.
Outcome storeSync(const QByteArray& app, const QByteArray& key, const QByteArray& value, QByteArray* collection)
{
    Outcome out;
    // Only the first write, or the first after a failed one, looks for the collection; the others
    // use the remembered path.
    if (collection->isEmpty()) {
        QString problem;
        *collection = defaultCollectionSync(&problem);
        if (collection->isEmpty()) {
            out.error = QStringLiteral("no keyring to keep secrets in: the Secret Service has no default "
                                       "collection and none could be made (%1)")
                            .arg(problem);
            return out;
        }
    }
    GError* error = nullptr;
    // The label is what keyring managers show: application "casoru" and key "k1" give "casoru:
    // k1". Lookups go by the attributes, not by this text.
    const QByteArray label = app + ": " + key;
    secret_password_store_sync(casoruSchema(), collection->constData(), label.constData(), value.constData(), nullptr,
                               &error, "application", app.constData(), "key", key.constData(), nullptr);
    if (error) {
        out.error = takeError(error);
        // The remembered path may be what failed, for instance when the keyring was deleted. This
        // write still reports its error; the next one searches for the collection again.
        collection->clear();
    }
    return out;
}

// With a key it clears that one secret; with null it matches on the application alone and so
// clears all of them. Finding nothing to clear is not an error, so removing an unknown key
// succeeds as it does in the other stores.
Outcome clearSync(const QByteArray& app, const QByteArray* key)
{
    Outcome out;
    GError* error = nullptr;
    if (key)
        secret_password_clear_sync(casoruSchema(), nullptr, &error, "application", app.constData(), "key",
                                   key->constData(), nullptr);
    else
        secret_password_clear_sync(casoruSchema(), nullptr, &error, "application", app.constData(), nullptr);
    if (error)
        out.error = takeError(error);
    return out;
}

Outcome searchAllSync(const QByteArray& app)
{
    Outcome out;
    GError* error = nullptr;
    GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
    // The table has no free functions and only borrows these strings; app outlives the search, and
    // the unref below frees the table alone.
    g_hash_table_insert(attrs, const_cast<char*>("application"), const_cast<char*>(app.constData()));
    GList* items = secret_password_searchv_sync(
        casoruSchema(), attrs,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        &error);
    g_hash_table_unref(attrs);
    if (error) {
        out.error = takeError(error);
        return out;
    }
    // One unreadable item ends the loop and makes the whole call fail, so a caller never takes a
    // partial map for the complete set. If two items carry the same key, the later one in the list
    // wins.
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<SecretRetrievable*>(l->data);
        GHashTable* itemAttrs = secret_retrievable_get_attributes(item);
        const char* key = itemAttrs ? static_cast<const char*>(g_hash_table_lookup(itemAttrs, "key")) : nullptr;
        const char* owner =
            itemAttrs ? static_cast<const char*>(g_hash_table_lookup(itemAttrs, "application")) : nullptr;
        // Items without both attributes, or belonging to another application, are passed over.
        if (key && owner && app == owner) {
            GError* secretError = nullptr;
            SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, &secretError);
            if (secretError) {
                out.error = takeError(secretError);
            } else if (value) {
                // The text belongs to value and is null for a secret that is not text; such an
                // item is left out. The copy has to be made before the unref.
                const gchar* text = secret_value_get_text(value);
                if (text)
                    out.all.insert(QString::fromUtf8(key), QString::fromUtf8(text));
                secret_value_unref(value);
            }
        }
        // Released only now because key and owner point into this table. The break comes
        // afterwards, so a failing item does not leak it.
        if (itemAttrs)
            g_hash_table_unref(itemAttrs);
        if (!out.error.isEmpty())
            break;
    }
    g_list_free_full(items, g_object_unref);
    return out;
}

}  // namespace

// The prompt notifier of the current root, reached from the worker through
// the UI thread's event loop.
static PromptTold promptToldOnUiThread()
{
    // Looked up here, before the job starts, because current() depends on the registry of the
    // calling side. The worker only passes the QPointer along; it is tested on the UI thread,
    // where a notifier that has gone meanwhile makes the call do nothing. Queued calls keep their
    // order, so "open" arrives before "closed", and the worker does not wait for either.
    QPointer<SecureStoreUnlockPrompt> prompt(&SecureStoreUnlockPrompt::current());
    return [prompt](bool open) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [prompt, open] {
                if (prompt)
                    prompt->setOpen(open);
            },
            Qt::QueuedConnection);
    };
}

// Owns the thread on which the blocking calls of one SecretServiceStore run. Having a single
// thread is also what lets collection go without a lock.
struct SecretServiceStore::Worker {
    Worker()
    {
        pool.setMaxThreadCount(1);  // one thread: calls run in the order they were made
        // A negative timeout keeps the thread from expiring between jobs.
        pool.setExpiryTimeout(-1);
    }
    // Waits for running and queued jobs, since a write job holds a pointer to collection.
    // Destroying the store therefore blocks until the last job is done, including one that waits
    // at an unlock prompt.
    ~Worker() { pool.waitForDone(); }

    // GCC 12 destroys a lambda that is a temporary inside a co_await
    // expression twice: callers build the future in its own statement.
    QFuture<Outcome> start(std::function<Outcome()> job) { return QtConcurrent::run(&pool, std::move(job)); }

    // The collection writes go to; touched on the worker thread only.
    QByteArray collection;

    // Called after the co_await, so the exception starts in the coroutine and reaches its caller.
    // Being static, it needs no live Worker.
    static Outcome check(Outcome out)
    {
        if (!out.error.isEmpty())
            throw SecureStoreError("Secret Service: " + out.error.toStdString());
        return out;
    }

    QThreadPool pool;
};

SecretServiceStore::SecretServiceStore(QString application)
    : application_(std::move(application)), worker_(std::make_unique<Worker>())
{}

// Defined here because the unique_ptr can delete Worker only where its full type is known.
SecretServiceStore::~SecretServiceStore() = default;

// Asks for one fixed key just to see whether the service answers. Not finding it is a success;
// only an error means "not reachable". It blocks, which is why backend() runs it through
// QtConcurrent. errorText may be null.
bool SecretServiceStore::probe(QString* errorText)
{
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(casoruSchema(), nullptr, &error, "application", "casoru", "key",
                                                "casoru.probe", nullptr);
    if (secret)
        secret_password_free(secret);
    if (error) {
        const QString text = takeError(error);
        if (errorText)
            *errorText = text;
        return false;
    }
    return true;
}

QCoro::Task<std::optional<QString>> SecretServiceStore::read(QString key)
{
    // Converted up front and captured by value, so the job uses neither this nor the coroutine's
    // frame. After the co_await only locals are used.
    const QByteArray app = application_.toUtf8();
    const QByteArray k = key.toUtf8();
    const PromptTold told = promptToldOnUiThread();
    QFuture<Outcome> job = worker_->start([app, k, told] {
        // Unlocking and lookup share one job, so no other call of this store can come between
        // them.
        unlockDefaultCollection(told);
        return lookupSync(app, k);
    });
    Outcome out = Worker::check(co_await job);
    co_return out.value;
}

QCoro::Task<> SecretServiceStore::write(QString key, QString value)
{
    const QByteArray app = application_.toUtf8();
    const QByteArray k = key.toUtf8();
    const QByteArray v = value.toUtf8();
    const PromptTold told = promptToldOnUiThread();
    // The job gets the address, not a copy, so that a path found by this write serves the next.
    // The pointer is followed on the worker thread only and stays valid because ~Worker() waits
    // for the job.
    QByteArray* collection = &worker_->collection;
    QFuture<Outcome> job = worker_->start([app, k, v, told, collection] {
        unlockDefaultCollection(told);
        return storeSync(app, k, v, collection);
    });
    Worker::check(co_await job);
}

QCoro::Task<> SecretServiceStore::remove(QString key)
{
    const QByteArray app = application_.toUtf8();
    const QByteArray k = key.toUtf8();
    // &k is the address of the lambda's own copy, which lives as long as the job runs.
    QFuture<Outcome> job = worker_->start([app, k] { return clearSync(app, &k); });
    Worker::check(co_await job);
}

QCoro::Task<QMap<QString, QString>> SecretServiceStore::readAll()
{
    const QByteArray app = application_.toUtf8();
    const PromptTold told = promptToldOnUiThread();
    QFuture<Outcome> job = worker_->start([app, told] {
        unlockDefaultCollection(told);
        return searchAllSync(app);
    });
    Outcome out = Worker::check(co_await job);
    co_return out.all;
}

QCoro::Task<> SecretServiceStore::removeAll()
{
    const QByteArray app = application_.toUtf8();
    // The null key selects all secrets of this application; those stored under another application
    // name stay.
    QFuture<Outcome> job = worker_->start([app] { return clearSync(app, nullptr); });
    Worker::check(co_await job);
}

}  // namespace casoru
