#pragma once
// Where the language-model engines of this computer answer: plain HTTP on
// loopback, Ollama at 127.0.0.1:11434 and LM Studio at 127.0.0.1:1234 unless
// the configuration file (appConfigPath()) names other loopback bases under
// "ollamaBaseUrl" and "lmStudioBaseUrl" (the local devserver does). Only a
// loopback "http://host:port" is taken: a remote address would carry the
// user's prompts in the clear.
//
//   const QString base = localEngineBases().ollama;      // "http://127.0.0.1:11434"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace casoru {

struct LocalEngineBases {
    QString ollama = QStringLiteral("http://127.0.0.1:11434");
    QString lmStudio = QStringLiteral("http://127.0.0.1:1234");
    bool operator==(const LocalEngineBases&) const = default;
};

// The bases of a configuration document; a key that is absent keeps its
// default, one that is not a loopback base keeps it and is described.
LocalEngineBases readLocalEngineBases(const QByteArray& json, QStringList* problems = nullptr);

// The bases in force: read from the configuration file on first use.
LocalEngineBases localEngineBases();
// Puts other bases in force (tests); the defaults come back with {}.
void setLocalEngineBases(const LocalEngineBases& bases);

}  // namespace casoru
