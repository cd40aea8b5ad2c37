#pragma once
// Texting a verification code to a phone number and confirming it. Both
// answer the envelope's success flag; the REST client raises ApiException
// for an unsuccessful answer, so callers treat an exception as a no.

#include <QString>

#include <qcoro/qcorotask.h>

namespace casoru {

class PhoneVerificationService {
public:
    // POST "/phone/verify/request" {"phone": phone}
    static QCoro::Task<bool> requestCode(QString phone);
    // POST "/phone/verify/confirm" {"phone": phone, "code": code}
    static QCoro::Task<bool> confirmCode(QString phone, QString code);
};

}  // namespace casoru
