#pragma once
// Collects the notices about damaged local files for as long as it lives.

#include <QStringList>

#include "app/platform/storage_recovery.h"

namespace casoru::testing {

struct StorageNoticeCapture {
    StorageNoticeCapture()
    {
        StorageRecovery::setSink([this](const QString& notice) { texts << notice; });
    }
    ~StorageNoticeCapture() { StorageRecovery::setSink({}); }
    StorageNoticeCapture(const StorageNoticeCapture&) = delete;
    StorageNoticeCapture& operator=(const StorageNoticeCapture&) = delete;

    QStringList texts;
};

}  // namespace casoru::testing
