#pragma once
// The network access manager the application makes its requests with.
//
// A plain QNetworkAccessManager deletes the replies still open when it goes,
// without their finished signal: a coroutine awaiting one of them is never
// resumed, and its frame, with everything it holds, is lost. This one aborts
// them first, so every awaiting coroutine resumes with the abort's error
// (OperationCanceledError) and runs to its end. The application's root does
// the same for every manager made under it before any of its services go
// (OpenWork), so those coroutines end while whatever they reach is alive.
//
//   NetworkAccessManager network;                 // instead of QNetworkAccessManager
//   QNetworkReply* reply = network.get(request);
//   ...                                           // a coroutine awaits reply
//   network.abortOpenExchanges();                 // it resumes here, with the error

#include <QNetworkAccessManager>

#include "app/core/open_work.h"

namespace casoru {

class NetworkAccessManager : public QNetworkAccessManager, public OpenWork {
public:
    explicit NetworkAccessManager(QObject* parent = nullptr);
    ~NetworkAccessManager() override;

    // Aborts the replies that have not finished; each one's finished signal
    // runs before this returns. Answers how many were aborted.
    int abortOpenExchanges();

    int endOpenWork() override { return abortOpenExchanges(); }
};

}  // namespace casoru
