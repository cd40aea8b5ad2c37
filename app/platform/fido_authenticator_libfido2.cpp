/*
 * Runs security key ceremonies through libfido2, whose calls block, on worker threads, and hands
 * results or errors back to the awaiting coroutine. A ceremony opens the first usable key,
 * registers it in the shared state, fills in the request, waits for the user and copies the answer
 * out before the library's objects are freed. cancel() reaches a running ceremony through that
 * mutex-guarded state, which each job co-owns, so it may outlive the authenticator. Library status
 * codes become FidoError kinds in one place, errorFor().
 */
#include "app/platform/fido_authenticator_libfido2.h"
#include "app/core/service_registry.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <fido.h>

#include <mutex>
#include <optional>

#include <qcoro/qcorofuture.h>

namespace casoru {

// Both fields are touched only with the mutex held, since cancel() may run on another thread than
// the ceremony. A non-null busyDevice is a handle that is still open.
struct Fido2Authenticator::Shared {
    std::mutex mutex;
    fido_dev_t* busyDevice = nullptr;  // the device of the ceremony in progress
    bool cancelRequested = false;
};

namespace {

void initOnce()
{
    // libfido2 wants fido_init before its other calls. Workers that get here together wait until
    // the first has finished it.
    static std::once_flag once;
    std::call_once(once, [] { fido_init(0); });
}

// Borrows the array's memory: the pointer is good only while the array lives and stays unchanged.
const unsigned char* bytes(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

// A deep copy, because the library's pointers die with the assertion or credential they came from.
// A null pointer or zero length gives an empty array.
QByteArray copyBytes(const unsigned char* p, size_t len)
{
    return p && len ? QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(len)) : QByteArray();
}

// libfido2 hands an assertion's authenticator data out as a CBOR byte
// string; the WebAuthn answer carries the bytes inside it.
std::optional<QByteArray> unwrapCborBytes(const QByteArray& cbor)
{
    if (cbor.isEmpty())
        return std::nullopt;
    // The top three bits are the CBOR major type, 2 being a byte string; the low five hold the
    // length or say how it follows. For a 39-byte input starting 0x58 0x25: 0x58 >> 5 is 2, the
    // low bits are 24, so one length byte follows, 0x25 = 37. The offset is 2, and 39 - 2 = 37
    // matches.
    const auto head = static_cast<unsigned char>(cbor.at(0));
    if ((head >> 5) != 2)
        return std::nullopt;
    const unsigned info = head & 0x1f;
    qsizetype offset = 1;
    quint64 length = 0;
    if (info < 24) {
        length = info;
    } else if (info >= 24 && info <= 27) {
        // 24, 25, 26 and 27 mean 1, 2, 4 and 8 length bytes, most significant first.
        const int n = 1 << (info - 24);
        if (cbor.size() < 1 + n)
            return std::nullopt;
        for (int i = 0; i < n; ++i)
            length = (length << 8) | static_cast<unsigned char>(cbor.at(1 + i));
        offset = 1 + n;
    } else {
        // 28 to 30 are reserved and 31 marks an indefinite length, which is not accepted here.
        return std::nullopt;
    }
    // The length must match exactly, so truncated data and trailing bytes are both refused. The
    // offset never exceeds the size at this point, so the cast sees no negative number.
    if (static_cast<quint64>(cbor.size() - offset) != length)
        return std::nullopt;
    return cbor.mid(offset);
}

// Opens the first FIDO2 device; null when there is none.
fido_dev_t* openFirstDevice(int* status)
{
    initOnce();
    constexpr size_t maxDevices = 16;
    fido_dev_info_t* list = fido_dev_info_new(maxDevices);
    if (!list) {
        *status = FIDO_ERR_INTERNAL;
        return nullptr;
    }
    size_t found = 0;
    *status = fido_dev_info_manifest(list, maxDevices, &found);
    fido_dev_t* chosen = nullptr;
    // No key at all and only keys that cannot be used both end as FIDO_ERR_NOTFOUND; a failed
    // listing keeps its own code.
    if (*status == FIDO_OK) {
        *status = FIDO_ERR_NOTFOUND;
        for (size_t i = 0; i < found && !chosen; ++i) {
            const fido_dev_info_t* info = fido_dev_info_ptr(list, i);
            fido_dev_t* dev = fido_dev_new();
            if (!dev)
                continue;
            // A key that opens but speaks only the older U2F protocol is closed again and the
            // search goes on.
            if (fido_dev_open(dev, fido_dev_info_path(info)) == FIDO_OK && fido_dev_is_fido2(dev)) {
                chosen = dev;
                *status = FIDO_OK;
            } else {
                fido_dev_close(dev);
                fido_dev_free(&dev);
            }
        }
    }
    // The device paths belong to the list, so it is freed only after the last open.
    fido_dev_info_free(&list, maxDevices);
    return chosen;
}

// Runs one ceremony on an opened device, registered for cancel().
template <typename Fn>
auto withDevice(const std::shared_ptr<Fido2Authenticator::Shared>& shared, const char* during, Fn fn)
{
    // The caller owns nothing here: the device is opened, lent to fn and closed again within this
    // call, whether fn returns or throws.
    int status = FIDO_OK;
    fido_dev_t* dev = openFirstDevice(&status);
    if (!dev) {
        if (status == FIDO_ERR_NOTFOUND || status == FIDO_OK)
            throw FidoError(FidoError::Kind::noDevice, "No security key is connected");
        throw Fido2Authenticator::errorFor(status, during);
    }
    {
        // The flag is cleared together with the registration, so that a cancel meant for an
        // earlier ceremony cannot fail this one.
        std::lock_guard lock(shared->mutex);
        shared->busyDevice = dev;
        shared->cancelRequested = false;
    }
    // Unregisters before closing. cancel() uses the handle under the same lock, so it either
    // finishes before the handle goes away or finds null; closing first would let it work on a
    // freed device.
    struct Release {
        std::shared_ptr<Fido2Authenticator::Shared> shared;
        fido_dev_t* dev;
        ~Release()
        {
            {
                std::lock_guard lock(shared->mutex);
                shared->busyDevice = nullptr;
            }
            fido_dev_close(dev);
            fido_dev_free(&dev);
        }
    } release{shared, dev};
    auto result = fn(dev);
    // fn may have succeeded although a cancel arrived, so the flag goes back beside the result and
    // the caller decides. It is read before Release runs, while the device is still registered.
    bool cancelled = false;
    {
        std::lock_guard lock(shared->mutex);
        cancelled = shared->cancelRequested;
    }
    return std::make_pair(std::move(result), cancelled);
}

// Calls that merely fill in a request leave out `shared` and report their plain status. The call
// that waits for the user passes it, so that a requested cancel wins over whatever error the key
// gives. It takes the mutex, so callers must not hold it.
void check(int status, const char* during, const std::shared_ptr<Fido2Authenticator::Shared>& shared = {})
{
    if (status == FIDO_OK)
        return;
    if (shared) {
        std::lock_guard lock(shared->mutex);
        if (shared->cancelRequested)
            throw FidoError(FidoError::Kind::cancelled, "The security key request was canceled");
    }
    throw Fido2Authenticator::errorFor(status, during);
}

// Runs a blocking call on a worker thread and hands its result, or what it
// threw, back to the awaiting coroutine.
template <typename T>
struct Outcome {
    // After the worker ends exactly one of the two is set.
    std::optional<T> value;
    std::exception_ptr error;
};

// T appears only in the result, so callers have to name it. fn runs on a pool thread and should
// own all it uses.
template <typename T, typename Fn>
QCoro::Task<T> offThread(Fn fn)
{
    QFuture<Outcome<T>> future = QtConcurrent::run([fn = std::move(fn)]() {
        Outcome<T> out;
        try {
            out.value.emplace(fn());
        } catch (...) {
            // Holds the exception with its own type, so a FidoError thrown on the worker arrives
            // as a FidoError.
            out.error = std::current_exception();
        }
        return out;
    });
    Outcome<T> out = co_await future;
    if (out.error)
        std::rethrow_exception(out.error);
    T value = std::move(*out.value);
    co_return value;
}

}  // namespace

Fido2Authenticator::Fido2Authenticator() : shared_(std::make_shared<Shared>()) {}
Fido2Authenticator::~Fido2Authenticator()
{
    // Wakes a ceremony that waits for a touch, so that it need not hold the key until its
    // time-out. The worker is not waited for; it keeps the shared state alive itself.
    cancel();
}

// `during` names the failed step and ends up in most messages beside the library's own text. A
// refusal on the key counts as cancelled, and failed user verification is grouped with the PIN
// errors. Codes not listed become Kind::failed.
FidoError Fido2Authenticator::errorFor(int status, const char* during)
{
    using K = FidoError::Kind;
    const std::string detail = std::string(during) + ": " + fido_strerr(status);
    switch (status) {
    case FIDO_ERR_KEEPALIVE_CANCEL:
    case FIDO_ERR_OPERATION_DENIED:
        return FidoError(K::cancelled, "The security key request was canceled (" + detail + ")");
    case FIDO_ERR_ACTION_TIMEOUT:
    case FIDO_ERR_USER_ACTION_TIMEOUT:
    case FIDO_ERR_TIMEOUT: return FidoError(K::timedOut, "The security key was not touched in time (" + detail + ")");
    case FIDO_ERR_PIN_REQUIRED:
    case FIDO_ERR_PIN_NOT_SET:
    case FIDO_ERR_PIN_INVALID:
    case FIDO_ERR_PIN_BLOCKED:
    case FIDO_ERR_PIN_AUTH_BLOCKED:
    case FIDO_ERR_UV_BLOCKED:
    case FIDO_ERR_UV_INVALID: return FidoError(K::pinRequired, "The security key needs its PIN (" + detail + ")");
    case FIDO_ERR_NO_CREDENTIALS:
        return FidoError(K::refused, "The security key holds no passkey for this account (" + detail + ")");
    case FIDO_ERR_CREDENTIAL_EXCLUDED:
        return FidoError(K::refused, "The security key already holds a passkey for this account (" + detail + ")");
    case FIDO_ERR_NOTFOUND: return FidoError(K::noDevice, "No security key is connected");
    default: return FidoError(K::failed, "The security key request failed (" + detail + ")");
    }
}

QCoro::Task<bool> Fido2Authenticator::hasDevice()
{
    // Devices are only listed, not opened, so a true answer does not promise that a ceremony will
    // find a usable key. -1 stands for a failed listing, to keep it apart from 0, no key.
    auto job = offThread<int>([] {
        initOnce();
        constexpr size_t maxDevices = 16;
        fido_dev_info_t* list = fido_dev_info_new(maxDevices);
        if (!list)
            return -1;
        size_t found = 0;
        const int status = fido_dev_info_manifest(list, maxDevices, &found);
        fido_dev_info_free(&list, maxDevices);
        return status == FIDO_OK ? static_cast<int>(found) : -1;
    });
    const int found = co_await job;
    if (found < 0)
        throw FidoError(FidoError::Kind::failed, "Could not list security keys");
    co_return found > 0;
}

QCoro::Task<FidoAssertion> Fido2Authenticator::getAssertion(FidoAssertionRequest request)
{
    // The job gets copies of the shared state and the request and never uses `this`, so it can go
    // on after the authenticator is destroyed.
    auto shared = shared_;
    auto job = offThread<FidoAssertion>([shared, request] {
        auto [assertion, cancelled] = withDevice(shared, "get assertion", [&](fido_dev_t* dev) {
            fido_assert_t* a = fido_assert_new();
            if (!a)
                throw FidoError(FidoError::Kind::failed, "Out of memory");
            // Frees the assertion on every way out, including a throw from check(). It lives
            // inside the callback, so it goes before the device is closed.
            struct Free {
                fido_assert_t* a;
                ~Free() { fido_assert_free(&a); }
            } freeAssert{a};
            const QByteArray rp = request.rpId.toUtf8();
            check(fido_assert_set_rp(a, rp.constData()), "set relying party");
            check(fido_assert_set_clientdata(a, bytes(request.clientDataJson),
                                             static_cast<size_t>(request.clientDataJson.size())),
                  "set client data");
            for (const QByteArray& id : request.allowCredentials)
                check(fido_assert_allow_cred(a, bytes(id), static_cast<size_t>(id.size())), "allow credential");
            if (request.userVerification)
                check(fido_assert_set_uv(a, FIDO_OPT_TRUE), "set user verification");
            // Must precede the blocking call, which is the one it limits.
            fido_dev_set_timeout(dev, request.timeoutMs);
            // Blocks until the user acts, the time runs out or cancel() steps in. No PIN is
            // passed, so a key that insists on one fails with pinRequired.
            check(fido_dev_get_assert(dev, a, nullptr), "get assertion", shared);
            // Success with zero assertions is possible in principle, and index 0 is read below.
            if (fido_assert_count(a) < 1)
                throw FidoError(FidoError::Kind::refused, "The security key gave no assertion");
            // With several passkeys of this service on one key, the first answers.
            FidoAssertion out;
            out.credentialId = copyBytes(fido_assert_id_ptr(a, 0), fido_assert_id_len(a, 0));
            const auto authData =
                unwrapCborBytes(copyBytes(fido_assert_authdata_ptr(a, 0), fido_assert_authdata_len(a, 0)));
            if (!authData)
                throw FidoError(FidoError::Kind::failed, "The security key sent malformed authenticator data");
            out.authenticatorData = *authData;
            out.signature = copyBytes(fido_assert_sig_ptr(a, 0), fido_assert_sig_len(a, 0));
            out.userHandle = copyBytes(fido_assert_user_id_ptr(a, 0), fido_assert_user_id_len(a, 0));
            return out;
        });
        // The key may have answered just before the cancel reached it; that answer is dropped, so
        // a cancel ends in the same error either way.
        if (cancelled)
            throw FidoError(FidoError::Kind::cancelled, "The security key request was canceled");
        return assertion;
    });
    FidoAssertion result = co_await job;
    co_return result;
}

QCoro::Task<FidoCredential> Fido2Authenticator::makeCredential(FidoCredentialRequest request)
{
    // As in getAssertion(), the worker shares ownership of the state and does not depend on the
    // authenticator's lifetime.
    auto shared = shared_;
    auto job = offThread<FidoCredential>([shared, request] {
        auto [credential, cancelled] = withDevice(shared, "make credential", [&](fido_dev_t* dev) {
            fido_cred_t* c = fido_cred_new();
            if (!c)
                throw FidoError(FidoError::Kind::failed, "Out of memory");
            struct Free {
                fido_cred_t* c;
                ~Free() { fido_cred_free(&c); }
            } freeCred{c};
            const QByteArray rpId = request.rpId.toUtf8();
            const QByteArray rpName = request.rpName.toUtf8();
            const QByteArray userName = request.userName.toUtf8();
            const QByteArray displayName = request.userDisplayName.toUtf8();
            // An algorithm that libfido2 does not support fails here, before the user is asked for
            // a touch, and ends as Kind::failed.
            check(fido_cred_set_type(c, request.algorithm), "set key type");
            check(fido_cred_set_clientdata(c, bytes(request.clientDataJson),
                                           static_cast<size_t>(request.clientDataJson.size())),
                  "set client data");
            // An empty name is passed as null, so that it is left out instead of being sent as an
            // empty string.
            check(fido_cred_set_rp(c, rpId.constData(), rpName.isEmpty() ? nullptr : rpName.constData()),
                  "set relying party");
            check(fido_cred_set_user(c, bytes(request.userId), static_cast<size_t>(request.userId.size()),
                                     userName.isEmpty() ? nullptr : userName.constData(),
                                     displayName.isEmpty() ? nullptr : displayName.constData(), nullptr),
                  "set user");
            // A key that already holds one of these answers FIDO_ERR_CREDENTIAL_EXCLUDED, which
            // becomes Kind::refused.
            for (const QByteArray& id : request.excludeCredentials)
                check(fido_cred_exclude(c, bytes(id), static_cast<size_t>(id.size())), "exclude credential");
            if (request.residentKey)
                check(fido_cred_set_rk(c, FIDO_OPT_TRUE), "set resident key");
            if (request.userVerification)
                check(fido_cred_set_uv(c, FIDO_OPT_TRUE), "set user verification");
            fido_dev_set_timeout(dev, request.timeoutMs);
            check(fido_dev_make_cred(dev, c, nullptr), "make credential", shared);
            FidoCredential out;
            out.credentialId = copyBytes(fido_cred_id_ptr(c), fido_cred_id_len(c));
            const char* fmt = fido_cred_fmt(c);
            out.format = fmt ? QString::fromUtf8(fmt) : QStringLiteral("none");
            // The raw form comes without the CBOR byte string around it, so unlike an assertion's
            // data it needs no unwrapping.
            out.authenticatorData = copyBytes(fido_cred_authdata_raw_ptr(c), fido_cred_authdata_raw_len(c));
            out.attestationStatement = copyBytes(fido_cred_attstmt_ptr(c), fido_cred_attstmt_len(c));
            // The field must hold a CBOR map even when the key sent no statement: 0xa0 is major
            // type 5, a map, with 0 entries.
            if (out.attestationStatement.isEmpty())
                out.attestationStatement = QByteArray(1, static_cast<char>(0xa0));  // empty map
            out.transports = {QStringLiteral("usb")};
            return out;
        });
        if (cancelled)
            throw FidoError(FidoError::Kind::cancelled, "The security key request was canceled");
        return credential;
    });
    FidoCredential result = co_await job;
    co_return result;
}

void Fido2Authenticator::cancel()
{
    // Held across fido_dev_cancel, so the worker cannot close the handle meanwhile. The flag is
    // set under the same lock, so check() sees it once the blocking call returns. With no device
    // registered nothing happens.
    std::lock_guard lock(shared_->mutex);
    if (shared_->busyDevice) {
        shared_->cancelRequested = true;
        fido_dev_cancel(shared_->busyDevice);
    }
}

FidoAuthenticator& FidoAuthenticator::instance()
{
    return ServiceRegistry::current().get<FidoAuthenticator>();
}

std::unique_ptr<FidoAuthenticator> FidoAuthenticator::setInstance(std::unique_ptr<FidoAuthenticator> authenticator)
{
    return ServiceRegistry::current().replace<FidoAuthenticator>(std::move(authenticator));
}

}  // namespace casoru
