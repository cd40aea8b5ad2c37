/*
 * Declares the object that AccountScreen.qml binds to. Properties carry the form and its progress
 * to the page, invokable methods start the work, and two notify signals tell the page what to read
 * again. The private static coroutines do the work and write their results into the members behind
 * those properties. Phone verification and route opening can be replaced by functions, so the
 * logic can run without a real sheet or navigator.
 */
#pragma once
// The logic of AccountScreen.qml: the profile form (names, public handle,
// phone), the picture, the password tab and the security links.
//
// The handle is checked 450 ms after the last edit; an answer is applied
// only while the field still holds the handle it was asked for, so a slow
// answer for older text never shows "Available" for text nobody checked.

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

#include <qcoro/qcorotask.h>

#include "app/core/screen_action.h"

namespace casoru {

// Forward declarations are enough, as this header uses both types only by pointer or reference.
class ClockTimer;
struct AccountProfile;

// Properties notify through one of two signals: fieldsChanged for form text and values derived
// from it, changed for status, flags and saved values. A method that alters members of both groups
// has to see that both signals are sent.
class AccountScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(bool savingProfile READ savingProfile NOTIFY changed)
    Q_PROPERTY(bool changingPassword READ changingPassword NOTIFY changed)
    Q_PROPERTY(bool hasPassword READ hasPassword NOTIFY changed)
    Q_PROPERTY(QString firstName READ firstName WRITE setFirstName NOTIFY fieldsChanged)
    Q_PROPERTY(QString lastName READ lastName WRITE setLastName NOTIFY fieldsChanged)
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY fieldsChanged)
    Q_PROPERTY(QString handle READ handle WRITE editHandle NOTIFY fieldsChanged)
    Q_PROPERTY(QString email READ email NOTIFY fieldsChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY fieldsChanged)
    Q_PROPERTY(QString currentPassword READ currentPassword WRITE setCurrentPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString savedHandle READ savedHandle NOTIFY changed)
    Q_PROPERTY(HandleStatus handleStatus READ handleStatus NOTIFY changed)
    Q_PROPERTY(QString handleStatusMessage READ handleStatusMessage NOTIFY changed)
    Q_PROPERTY(bool canSaveHandle READ canSaveHandle NOTIFY changed)
    Q_PROPERTY(bool savingHandle READ savingHandle NOTIFY changed)
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY changed)
    Q_PROPERTY(bool pictureBusy READ pictureBusy NOTIFY changed)
    Q_PROPERTY(double uploadProgress READ uploadProgress NOTIFY changed)
    Q_PROPERTY(QString savedPhone READ savedPhone NOTIFY changed)
    Q_PROPERTY(bool phoneVerified READ phoneVerified NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY fieldsChanged)
    Q_PROPERTY(QString initials READ initials NOTIFY fieldsChanged)
    Q_PROPERTY(QString headerLine READ headerLine NOTIFY changed)
    Q_PROPERTY(QString passwordExplanation READ passwordExplanation NOTIFY fieldsChanged)
    Q_PROPERTY(bool autoLoad MEMBER autoLoad_)
public:
    // The three tabs of the page, in their order.
    enum Tab { ProfileTab, PasswordTab, SecurityTab };
    // setTab accepts the range from ProfileTab to SecurityTab, so a tab added before the first or
    // after the last is refused until those bounds are changed too.
    Q_ENUM(Tab)
    // Where the availability check of the handle field stands.
    enum HandleStatus { HandleUnchecked, HandleChecking, HandleAvailable, HandleTaken, HandleInvalid };
    // handleStatusMessage has a text for the last three values only, and canSaveHandle accepts
    // just HandleAvailable.
    Q_ENUM(HandleStatus)

    static constexpr qint64 kHandleDebounceMs = 450;
    // Limits how long doLoad waits for the profile, not the request itself, which may go on
    // afterwards.
    static constexpr qint64 kLoadTimeoutMs = 15000;

    // Shows the phone verification sheet and answers whether the number was
    // confirmed. By default the screen's sheet is asked through
    // phoneVerificationRequested / answerPhoneVerification.
    using PhoneVerifier = std::function<QCoro::Task<bool>(QString phone)>;
    // Opens a route on top of the screen ("/reset-password").
    using RouteOpener = std::function<void(const QString& route)>;

    explicit AccountScreenState(QObject* parent = nullptr);
    ~AccountScreenState() override;

    Tab tab() const { return tab_; }
    // Ignores values outside the enum as well as the tab already shown.
    void setTab(Tab tab);
    bool loading() const { return loading_; }
    bool loadFailed() const { return loadFailed_; }
    bool savingProfile() const { return savingProfile_; }
    bool changingPassword() const { return changingPassword_; }
    bool hasPassword() const { return hasPassword_; }
    QString firstName() const { return firstName_; }
    QString lastName() const { return lastName_; }
    QString phone() const { return phone_; }
    QString handle() const { return handle_; }
    QString email() const { return email_; }
    QString userName() const { return userName_; }
    QString currentPassword() const { return currentPassword_; }
    QString newPassword() const { return newPassword_; }
    QString confirmPassword() const { return confirmPassword_; }
    void setFirstName(const QString& v);
    void setLastName(const QString& v);
    void setPhone(const QString& v);
    // An edit of the handle field: starts (or clears) the availability check.
    void editHandle(const QString& v);
    void setCurrentPassword(const QString& v);
    void setNewPassword(const QString& v);
    void setConfirmPassword(const QString& v);
    QString savedHandle() const { return savedHandle_; }
    HandleStatus handleStatus() const { return handleStatus_; }
    QString handleStatusMessage() const;
    // True only if the present text was found available and differs from the saved handle by more
    // than letter case.
    bool canSaveHandle() const;
    bool savingHandle() const { return savingHandle_; }
    QString pictureUrl() const { return pictureUrl_; }
    bool pictureBusy() const { return pictureBusy_; }
    double uploadProgress() const { return uploadProgress_; }
    QString savedPhone() const { return savedPhone_; }
    bool phoneVerified() const { return phoneVerified_; }
    QString displayName() const;
    QString initials() const;
    QString headerLine() const;
    QString passwordExplanation() const;
    // Tells whether a check is still waiting for the typing pause; it no longer covers one that
    // has been sent.
    bool checkPending() const;

    // Passing an empty function brings back the default way through the screen's sheet.
    void setPhoneVerifier(PhoneVerifier verifier) { phoneVerifier_ = std::move(verifier); }
    // With an empty function the route goes to the application's navigator.
    void setRouteOpener(RouteOpener opener) { routeOpener_ = std::move(opener); }

    Q_INVOKABLE void load();
    Q_INVOKABLE void saveHandle();
    Q_INVOKABLE void saveProfile();
    Q_INVOKABLE void verifyPhone();
    Q_INVOKABLE void changePicture();
    Q_INVOKABLE void removePicture();
    Q_INVOKABLE void changePassword();
    Q_INVOKABLE void setPasswordViaEmail();
    // The sheet's answer to phoneVerificationRequested.
    Q_INVOKABLE void answerPhoneVerification(bool verified);

    // Awaitable forms (tests).
    QCoro::Task<> loadNow();
    // Runs the same coroutine with the same busy flag as saveHandle, but lets the caller wait for
    // the end.
    QCoro::Task<> saveHandleNow();
    QCoro::Task<> saveProfileNow();
    QCoro::Task<> verifyPhoneNow();
    QCoro::Task<> changePictureNow();
    QCoro::Task<> removePictureNow();
    QCoro::Task<> changePasswordNow();
    QCoro::Task<> setPasswordViaEmailNow();

    void classBegin() override {}
    // Starts the first load if autoLoad was set; otherwise load must be called.
    void componentComplete() override;

signals:
    void changed();
    void fieldsChanged();
    // Someone has to reply with answerPhoneVerification, as the waiting step has no time limit and
    // otherwise ends only when this object is destroyed.
    void phoneVerificationRequested(const QString& phone);
    void phoneVerificationAnswered(bool verified);
    // The handle check the debounce timer sent (tests watch it).
    void handleCheckSent(const QString& handle);

private:
    // The member must be one whose property notifies through changed, since that is the signal the
    // setter emits.
    static BusyFlag<AccountScreenState> flag(bool AccountScreenState::*member);
    // The workers are static and take a QPointer so that a coroutine can outlive the object. After
    // a co_await, self has to be tested again before use.
    static QCoro::Task<> doLoad(QPointer<AccountScreenState> self);
    static QCoro::Task<> doCheckHandle(QPointer<AccountScreenState> self, QString handle);
    static QCoro::Task<> doSaveHandle(QPointer<AccountScreenState> self);
    static QCoro::Task<> doSaveProfile(QPointer<AccountScreenState> self);
    static QCoro::Task<> doStartPhoneVerification(QPointer<AccountScreenState> self, QString phone);
    static QCoro::Task<> doUploadPicture(QPointer<AccountScreenState> self);
    static QCoro::Task<> doDeletePicture(QPointer<AccountScreenState> self);
    static QCoro::Task<> doChangePassword(QPointer<AccountScreenState> self);
    static QCoro::Task<> doSetPasswordViaEmail(QPointer<AccountScreenState> self);
    // Emits changed only on a real change; code that assigns handleStatus_ directly has to arrange
    // the signal itself.
    void setHandleStatus(HandleStatus status);
    void applyProfile(const AccountProfile& profile);
    // Yields false if the object is destroyed before an answer arrives.
    QCoro::Task<bool> askSheet(QString phone);

    Tab tab_ = ProfileTab;
    // Starts true so the page shows loading, not an empty form, before the first load has run.
    bool loading_ = true;
    bool loadFailed_ = false;
    bool savingProfile_ = false;
    bool changingPassword_ = false;
    // Assumed until a loaded profile says otherwise.
    bool hasPassword_ = true;
    // The form's present text, which may hold unsaved edits; email_ and userName_ have no setter
    // and come from the profile only.
    QString firstName_, lastName_, phone_, email_, userName_, handle_;
    QString currentPassword_, newPassword_, confirmPassword_;
    // The handle as the server last gave it, trimmed; edits are compared with it to tell whether a
    // check or a save is needed.
    QString savedHandle_;
    HandleStatus handleStatus_ = HandleUnchecked;
    bool savingHandle_ = false;
    QString pictureUrl_;
    bool pictureBusy_ = false;
    // A fraction from 0 to 1, set back to 0 when the next upload starts and not when one ends.
    double uploadProgress_ = 0;
    // The number last loaded or saved, trimmed. phoneVerified_ refers to this number and not to
    // the text in the field.
    QString savedPhone_;
    bool phoneVerified_ = false;
    // Created with this object as its parent, which therefore deletes it.
    ClockTimer* handleTimer_ = nullptr;
    // The handle the running debounce will check; it means something only while the timer is
    // active.
    QString pendingHandle_;
    PhoneVerifier phoneVerifier_;
    RouteOpener routeOpener_;
    // Off by default, so creating the object sends no request unless the markup asks for it.
    bool autoLoad_ = false;
};

}  // namespace casoru
