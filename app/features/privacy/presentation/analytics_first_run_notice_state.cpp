/*
 * Decides from one stored flag whether a notice shows; loading and dismissing share one setter, so
 * the view hears only of real turns.
 */
#include "app/features/privacy/presentation/analytics_first_run_notice_state.h"

#include "app/platform/preferences_store.h"

#include <exception>

namespace casoru {

AnalyticsFirstRunNoticeState::AnalyticsFirstRunNoticeState(QObject* parent) : QObject(parent) {}

void AnalyticsFirstRunNoticeState::load()
{
    bool dismissed = true;
    try {
        // Absent, or not a boolean: never dismissed.
        dismissed = PreferencesStore::instance().getBool(QString::fromLatin1(kShownKey)).value_or(false);
    } catch (const std::exception&) {
        dismissed = true;
    }
    setShowing(!dismissed);
}

void AnalyticsFirstRunNoticeState::dismiss()
{
    // Hiding comes before the write, so a store that fails cannot keep the notice on screen.
    setShowing(false);
    remember();
}

void AnalyticsFirstRunNoticeState::learnMore()
{
    dismiss();
    emit privacyPageRequested();
}

void AnalyticsFirstRunNoticeState::remember()
{
    try {
        PreferencesStore::instance().setBool(QString::fromLatin1(kShownKey), true);
    } catch (const std::exception&) {
        // Hidden for this run; the next start may show it once more.
    }
}

void AnalyticsFirstRunNoticeState::setShowing(bool showing)
{
    // Showing starts as false, so loading an already dismissed notice emits nothing.
    if (showing == showing_)
        return;
    showing_ = showing;
    emit showingChanged();
}

}  // namespace casoru
