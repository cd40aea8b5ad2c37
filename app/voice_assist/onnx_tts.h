#pragma once
// The installer behind the catalog's "onnxtts-" entries. This system has no
// runtime for those voices, so nothing is ever installed: an install answers
// no without downloading or reporting anything, and the entry never counts
// as installed.
//
//   const bool ok = co_await OnnxTts::install(id, address, onProgress);   // always no

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace casoru {

class OnnxTts {
public:
    static QCoro::Task<bool> isInstalled();
    static QCoro::Task<bool> install(QString id, QString address, std::function<void(int)> onProgress);
    // Nothing to delete.
    static QCoro::Task<> remove();
};

}  // namespace casoru
