/*
 * Edits the chosen keys and the mode flag, emitting changed() once per edit; an empty key or a
 * second exit() returns silently.
 */
#include "app/features/messages/presentation/message_selection.h"

namespace casoru::messages {

void MessageSelection::enter(const QString& key)
{
    if (key.isEmpty())
        return;
    active_ = true;
    keys_ = {key};
    emit changed();
}

void MessageSelection::toggle(const QString& key)
{
    if (key.isEmpty())
        return;
    // removeOne returns false for a key that is not selected, which is then added.
    if (!keys_.removeOne(key))
        keys_.append(key);
    else if (keys_.isEmpty())
        active_ = false;
    emit changed();
}

void MessageSelection::exit()
{
    if (!active_ && keys_.isEmpty())
        return;
    active_ = false;
    keys_.clear();
    emit changed();
}

}  // namespace casoru::messages
