#pragma once
// Stands in for the person at the computer: attached as the AI host dialogs'
// screen, it records every question shown and answers it on the next turn of
// the event loop, or leaves it open when no answer is scripted. Detaches
// again when it goes.
//
//   ScriptedHostDialogs person;          // answers "Allow"
//   person.answer = false;               // now "Deny"
//   person.answer.reset();               // now leaves questions open
//   EXPECT_EQ(person.titles, QStringList{"Install Codex CLI on this computer?"});

#include <QObject>
#include <QStringList>

#include <optional>

#include "app/shared/widgets/host_dialogs.h"

namespace casoru::testing {

class ScriptedHostDialogs {
public:
    ScriptedHostDialogs()
    {
        HostDialogs* dialogs = HostDialogs::instance();
        dialogs->attachHost(&host_);
        QObject::connect(dialogs, &HostDialogs::shownChanged, &host_, [this, dialogs] {
            if (!dialogs->isVisible() || dialogs->serial() == lastSerial_)
                return;
            lastSerial_ = dialogs->serial();
            titles << dialogs->title();
            bodies << dialogs->body();
            if (answer) {
                const bool yes = *answer;
                QMetaObject::invokeMethod(
                    &host_, [dialogs, yes] { dialogs->answer(yes); }, Qt::QueuedConnection);
            }
        });
    }
    ~ScriptedHostDialogs() { HostDialogs::instance()->attachHost(nullptr); }
    ScriptedHostDialogs(const ScriptedHostDialogs&) = delete;
    ScriptedHostDialogs& operator=(const ScriptedHostDialogs&) = delete;

    int asked() const { return int(titles.size()); }

    std::optional<bool> answer = true;
    QStringList titles;
    QStringList bodies;

private:
    QObject host_;
    quint64 lastSerial_ = 0;
};

}  // namespace casoru::testing
