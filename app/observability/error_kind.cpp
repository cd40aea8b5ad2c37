/*
 * Reduces whatever was thrown to a CapturedError with type name, text, kind and HTTP status, and
 * names the kinds that count as connection noise.
 */
#include "app/observability/error_kind.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace casoru {

bool isConnectionNoiseKind(ErrorKind kind)
{
    return kind == ErrorKind::transport || kind == ErrorKind::timeout || kind == ErrorKind::tlsHandshake;
}

namespace {

QString demangledName(const std::type_info& info)
{
    int status = 0;
    // The demangler allocates with malloc, hence std::free. If it fails, the raw type name is
    // used.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    QString text = QString::fromUtf8(status == 0 && name ? name.get() : info.name());
    if (text.startsWith(QLatin1String("casoru::")))
        text = text.mid(8);
    return text;
}

}  // namespace

CapturedError::CapturedError(const std::exception& e)
{
    text = QString::fromUtf8(e.what());
    // Only exceptions that also implement ClassifiedError bring a kind and status; others keep the
    // defaults.
    if (const auto* classified = dynamic_cast<const ClassifiedError*>(&e)) {
        kind = classified->errorKind();
        httpStatus = classified->httpStatus();
    }
    // typeid on a reference gives the thrown class, not std::exception.
    type = demangledName(typeid(e));
}

CapturedError::CapturedError(std::exception_ptr e)
{
    // Rethrowing a null pointer is undefined; the error stays empty, which installErrorGuard
    // detects and fills from the message.
    if (!e)
        return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        *this = CapturedError(ex);
    } catch (const QString& s) {
        *this = CapturedError(s);
    } catch (const char* s) {
        *this = CapturedError(s);
    } catch (...) {
        type = QStringLiteral("Error");
        text = QStringLiteral("unknown exception");
    }
}

CapturedError::CapturedError(const QString& t) : type(QStringLiteral("Error")), text(t) {}

CapturedError::CapturedError(const char* t) : CapturedError(QString::fromUtf8(t)) {}

}  // namespace casoru
