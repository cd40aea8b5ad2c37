#pragma once
// Keeps what would have been read out to a screen reader.

#include <QStringList>

#include "app/platform/announcer.h"

namespace casoru::testing {

class FakeAnnouncer : public Announcer {
public:
    void announce(const QString& text) override { said << text; }
    QStringList said;
};

}  // namespace casoru::testing
