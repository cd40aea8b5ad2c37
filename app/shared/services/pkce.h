#pragma once
// Random one-time values and the PKCE S256 transform (RFC 7636).

#include <QString>

namespace casoru::pkce {

// n bytes from the system's cryptographically secure generator, base64url
// without "=" padding.
QString randomUrlSafe(int byteCount);

// base64url(SHA-256(ASCII bytes of the verifier)) without "=".
QString s256Challenge(const QString& verifier);

}  // namespace casoru::pkce
