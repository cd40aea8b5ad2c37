#include "app/services/mqtt_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QSslCertificate>
#include <QTemporaryFile>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <mqtt/async_client.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "app/core/service_registry.h"
#include "app/platform/tls_trust.h"

namespace casoru {

struct MqttClient::Pending {
    bool done = false;
    QString error;
    std::coroutine_handle<> waiter;
};

bool MqttClient::OpenAwaiter::await_ready() const noexcept
{
    return pending->done;
}

void MqttClient::OpenAwaiter::await_suspend(std::coroutine_handle<> h) noexcept
{
    pending->waiter = h;
}

QString MqttClient::OpenAwaiter::await_resume() const
{
    return pending->error;
}

// Carries Paho's callbacks to the UI thread. Paho's threads only ever touch
// this; the client detaches it before it goes, so nothing is posted to an
// object being destroyed.
struct MqttClient::Relay {
    std::mutex lock;
    MqttClient* target = nullptr;

    // fn runs on the UI thread with the client, unless it is gone by then.
    void post(std::function<void(MqttClient*)> fn)
    {
        std::lock_guard<std::mutex> hold(lock);
        if (target) {
            MqttClient* t = target;
            QMetaObject::invokeMethod(
                t, [t, fn = std::move(fn)] { fn(t); }, Qt::QueuedConnection);
        }
    }
    void detach()
    {
        std::lock_guard<std::mutex> hold(lock);
        target = nullptr;
    }
};

struct MqttClient::Listener final : public mqtt::iaction_listener {
    std::shared_ptr<Relay> relay;

    void on_success(const mqtt::token&) override
    {
        relay->post([](MqttClient* c) { c->settle(QString()); });
    }
    void on_failure(const mqtt::token& tok) override
    {
        QString why = QStringLiteral("connect failed (code %1)").arg(tok.get_return_code());
        if (tok.get_return_code() == 0)
            why = QStringLiteral("connect failed");
        relay->post([why](MqttClient* c) { c->settle(why); });
    }
};

namespace {

struct PreparedTrust {
    MqttClient::Trust trust;
    QString error;    // why the file of the extra CAs could not be written
    QString ownFile;  // that file, removed with the root
};

// Off the UI thread. The system's CAs stay in the files the system keeps
// them in: reading and re-encoding them (some 150 ms on the UI thread) was
// what an attempt used to cost. Only the extra CAs get a file of their own.
PreparedTrust prepareTrust(const QByteArray& extraPem)
{
    PreparedTrust out;
    const QString bundle = TlsTrust::systemCaBundleFile();
    const QString folder = TlsTrust::systemCaDirectory();
    if (extraPem.isEmpty()) {
        out.trust.caFile = bundle;
        // The bundle holds every system CA already; the folder stands in
        // only on a system without one.
        if (bundle.isEmpty())
            out.trust.caDirectory = folder;
        return out;
    }
    QByteArray content = extraPem;
    if (folder.isEmpty() && !bundle.isEmpty()) {
        // Paho takes one file and one folder. Without a folder to look the
        // system's CAs up in, its bundle goes in front of the extra ones,
        // copied as it is.
        QFile system(bundle);
        if (!system.open(QIODevice::ReadOnly)) {
            out.error = QStringLiteral("the system's CA bundle cannot be read");
            return out;
        }
        content = system.readAll() + '\n' + extraPem;
    }
    QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("casoru-mqtt-ca-XXXXXX.pem")));
    file.setAutoRemove(false);
    if (!file.open()) {
        out.error = QStringLiteral("the trusted certificates could not be written");
        return out;
    }
    if (file.write(content) != content.size() || !file.flush()) {
        file.remove();
        out.error = QStringLiteral("the trusted certificates could not be written");
        return out;
    }
    file.close();
    out.ownFile = file.fileName();
    out.trust.caFile = out.ownFile;
    out.trust.caDirectory = folder;
    return out;
}

// One preparation per root, made again only when the extra CAs change.
struct MqttTrustSlot {
    QByteArray extraPem;
    QFuture<PreparedTrust> current;
    std::vector<QFuture<PreparedTrust>> made;

    ~MqttTrustSlot()
    {
        for (QFuture<PreparedTrust>& f : made) {
            f.waitForFinished();
            if (f.resultCount() > 0 && !f.result().ownFile.isEmpty())
                QFile::remove(f.result().ownFile);
        }
    }
};

QFuture<PreparedTrust> preparedTrust()
{
    MqttTrustSlot& slot = ServiceRegistry::current().state<MqttTrustSlot>();
    QByteArray pem;
    for (const QSslCertificate& c : TlsTrust::extraCaCertificates())
        pem += c.toPem();
    const bool failed = slot.current.isFinished() && slot.current.resultCount() > 0 &&
        !slot.current.result().error.isEmpty();
    if (slot.made.empty() || pem != slot.extraPem || failed) {
        slot.extraPem = pem;
        slot.current = QtConcurrent::run(&prepareTrust, pem);
        slot.made.push_back(slot.current);
    }
    return slot.current;
}

}  // namespace

QString MqttClient::serverUri(const QString& url)
{
    const QUrl u(url.trimmed());
    if (!u.isValid() || u.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) != 0 || u.host().isEmpty() ||
        !u.userInfo().isEmpty())
        return {};
    QString host = u.host(QUrl::FullyEncoded);
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    QString path = u.path(QUrl::FullyEncoded);
    if (path.isEmpty())
        path = QStringLiteral("/mqtt");
    return QStringLiteral("wss://%1:%2%3").arg(host).arg(u.port(443)).arg(path);
}

MqttClient::MqttClient(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)), relay_(std::make_shared<Relay>())
{
    relay_->target = this;
    listener_ = std::make_unique<Listener>();
    listener_->relay = relay_;
}

MqttClient::~MqttClient()
{
    relay_->detach();
    if (client_) {
        // Paho's destroy waits for its own threads (some 80 ms after a
        // failed attempt), and a disconnect waits for the broker: neither
        // belongs on the UI thread. The listener goes with the client, as
        // Paho may call it until then; nothing reaches this object any more.
        std::shared_ptr<mqtt::async_client> client(client_.release());
        std::shared_ptr<Listener> listener(listener_.release());
        // Moved in, so that the last reference always goes there.
        QThreadPool::globalInstance()->start([client = std::move(client), listener = std::move(listener)]() mutable {
            try {
                if (client->is_connected())
                    client->disconnect(0)->wait_for(std::chrono::milliseconds(500));
            } catch (...) {
            }
            client.reset();
            listener.reset();
        });
    }
    settle(QStringLiteral("closed"));
}

int MqttClient::endOpenWork()
{
    if (!pending_ || pending_->done)
        return 0;
    settle(QStringLiteral("closed"));
    return 1;
}

MqttClient::OpenAwaiter MqttClient::open()
{
    auto pending = std::make_shared<Pending>();
    pending_ = pending;
    closed_ = false;
    const QString uri = serverUri(options_.url);
    if (uri.isEmpty()) {
        settle(QStringLiteral("the broker address is not a wss:// address"));
        return {pending};
    }
    QFuture<PreparedTrust> trust = preparedTrust();
    if (trust.isFinished()) {
        const PreparedTrust prepared = trust.result();
        connectTo(uri, prepared.trust, prepared.error);
        return {pending};
    }
    // The first attempt of a run waits for the file; it goes with this object.
    auto* watcher = new QFutureWatcher<PreparedTrust>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, uri] {
        watcher->deleteLater();
        if (closed_) {
            settle(QStringLiteral("closed"));
            return;
        }
        const PreparedTrust prepared = watcher->result();
        connectTo(uri, prepared.trust, prepared.error);
    });
    watcher->setFuture(trust);
    return {pending};
}

void MqttClient::connectTo(const QString& uri, const Trust& trust, const QString& trustError)
{
    if (!trustError.isEmpty()) {
        settle(trustError);
        return;
    }
    trust_ = trust;
    try {
        client_ = std::make_unique<mqtt::async_client>(uri.toStdString(), options_.clientId.toStdString(),
                                                       mqtt::create_options(MQTTVERSION_3_1));
        std::shared_ptr<Relay> relay = relay_;
        client_->set_connection_lost_handler([relay](const std::string& cause) {
            const QString why = QString::fromStdString(cause);
            relay->post([why](MqttClient* c) { emit c->connectionLost(why); });
        });
        client_->set_message_callback([relay](mqtt::const_message_ptr message) {
            const QString topic = QString::fromStdString(message->get_topic());
            const mqtt::binary_ref& body = message->get_payload_ref();
            const QByteArray payload(body.data(), qsizetype(body.size()));
            relay->post([topic, payload](MqttClient* c) { emit c->messageArrived(topic, payload); });
        });

        mqtt::ssl_options ssl;
        // Without either, Paho falls back to OpenSSL's own default places.
        if (!trust.caFile.isEmpty())
            ssl.set_trust_store(trust.caFile.toStdString());
        if (!trust.caDirectory.isEmpty())
            ssl.ca_path(trust.caDirectory.toStdString());
        ssl.set_enable_server_cert_auth(true);
        ssl.set_verify(true);

        mqtt::connect_options connect;
        connect.set_mqtt_version(MQTTVERSION_3_1);
        connect.set_keep_alive_interval(options_.keepAliveSeconds);
        connect.set_clean_session(true);
        connect.set_automatic_reconnect(false);
        connect.set_connect_timeout(options_.connectTimeoutSeconds);
        connect.set_user_name(options_.userName.trimmed().toStdString());
        connect.set_password(options_.password.trimmed().toStdString());
        connect.set_ssl(std::move(ssl));
        client_->connect(connect, nullptr, *listener_);
    } catch (const std::exception& e) {
        settle(QString::fromUtf8(e.what()));
    }
}

bool MqttClient::isConnected() const
{
    try {
        return client_ && client_->is_connected();
    } catch (...) {
        return false;
    }
}

bool MqttClient::subscribe(const QString& topicFilter, int qos)
{
    if (!isConnected())
        return false;
    try {
        client_->subscribe(topicFilter.toStdString(), qos);
        return true;
    } catch (...) {
        return false;
    }
}

bool MqttClient::publish(const QString& topic, const QByteArray& payload, int qos, bool retain)
{
    if (!isConnected())
        return false;
    try {
        client_->publish(topic.toStdString(), payload.constData(), std::size_t(payload.size()), qos, retain);
        return true;
    } catch (...) {
        return false;
    }
}

void MqttClient::close()
{
    closed_ = true;
    if (!client_)
        return;
    try {
        if (client_->is_connected())
            client_->disconnect(0)->wait_for(std::chrono::milliseconds(500));
    } catch (...) {
    }
}

void MqttClient::settle(const QString& error)
{
    std::shared_ptr<Pending> pending = std::move(pending_);
    pending_.reset();
    if (!pending || pending->done)
        return;
    pending->done = true;
    pending->error = error;
    if (std::coroutine_handle<> waiter = pending->waiter) {
        // Never from inside this object's own calls: the waiter may drop it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }
}

}  // namespace casoru
