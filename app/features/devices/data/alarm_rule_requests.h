#pragma once
// The requests of the detector and temperature rule screens, each one call
// through ApiClient (the token, the response cache, its failures):
//
//   GET  /<PathWord>/rules/get     ?userId&<idKey>   the rules of one device
//   PUT  /<PathWord>/rules/upsert  ?userId           the whole list
//   GET  /User/get                 ?userId           the account's contacts
//   GET  /Extension/getByUserId    ?userId           plugs, the second try
//   GET  /socket/getByExtensionId  ?userId&extensionId
//
// The path word is "FlameDetector", "GasDetector", "SmokeDetector" or
// "Temperature".

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <nlohmann/json.hpp>

namespace casoru {

using Json = nlohmann::ordered_json;

class AlarmRuleRequests {
public:
    // The answer's data object (an empty object when it has none).
    static QCoro::Task<Json> readRules(QString pathWord, QString userId, QString idKey, QString deviceId);
    static QCoro::Task<> upsertRules(QString pathWord, QString userId, Json body);
    static QCoro::Task<Json> readAccount(QString userId);
    // The object entries of "extensions", else "Extensions".
    static QCoro::Task<QList<Json>> extensionsSecondTry(QString userId);
    // "Sockets", else "sockets"; an empty list when neither is a list.
    static QCoro::Task<Json> socketsOf(QString userId, QString extensionId);
};

}  // namespace casoru
