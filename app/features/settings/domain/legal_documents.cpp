/*
 * Holds the wording of the privacy policy and the terms as constant documents, each made of a
 * title, a date and titled sections of paragraphs. A document is built on the first call and the
 * same object is returned by reference afterwards. List items are ordinary paragraphs that start
 * with a bullet marker; isListItem and itemText let a caller tell them apart and drop the marker,
 * so the marker in the texts and the one tested must agree.
 */
#include "app/features/settings/domain/legal_documents.h"

namespace casoru {
namespace {

// Must equal the start of each list paragraph below, space included. If the two drift apart, items
// are no longer recognised and keep their bullet in the text. It is initialised at program start,
// so the two functions that use it should not be called from initialisers of static objects in
// other sources.
const QString kBullet = QStringLiteral("\u2022 ");

// Both title and paragraphs are decoded as UTF-8, which matters for the bullets and arrows in the
// texts. The strings are copied into the section, so nothing points back to the literals or the
// initializer list.
LegalSection section(const char* title, std::initializer_list<const char*> paragraphs)
{
    // The braces fill the fields by position, so this relies on the title being the first field of
    // LegalSection and the paragraphs the second.
    LegalSection s{QString::fromUtf8(title), {}};
    for (const char* p : paragraphs)
        s.paragraphs << QString::fromUtf8(p);
    return s;
}

}  // namespace

// Contact addresses and the regulator's site differ per deployment, so the
// text points to where they are found instead of spelling them out.
const LegalDocument& LegalDocuments::privacyPolicy()
{
    // Initialisation of a local static runs once, even when threads race for the first call, and
    // the reference stays valid until the program ends. The date is plain text that nothing
    // updates: the last section promises a new date with each change, so wording and date have to
    // be edited together. Adjacent literals are joined by the language; only a comma starts a new
    // paragraph, and each continued piece needs its own blank at the end.
    static const LegalDocument doc{
        QStringLiteral("Privacy Policy"),
        QStringLiteral("12 June 2026"),
        {
            section("Our promise",
                    {"CaSORU is built to run your home locally first. Your devices are controlled on your own "
                     "network wherever possible, we never sell your personal data, and controlling your own home "
                     "never needs a subscription."}),
            section("Who we are",
                    {"The CaSORU service is the data controller for the personal data described in this policy, "
                     "under the UK General Data Protection Regulation (UK-GDPR) and the Data Protection Act 2018. "
                     "The contact for privacy questions is listed in the Help & Support section of the app."}),
            section("What data we process",
                    {"\u2022 Account data: your name, e-mail address, phone number if you add one, and the "
                     "security settings of your account.",
                     "\u2022 Device and home data: the homes, rooms and devices you set up, their names and settings, "
                     "and the state they report so the app can show and control them.",
                     "\u2022 Diagnostics, only if you opt in: crash reports and usage analytics that help us fix "
                     "problems. Analytics are off by default."}),
            section("What leaves my home",
                    {"Commands sent on your own network stay there. Data leaves your home only when a feature needs "
                     "the cloud, such as remote access while you are away, messages and calls with other people, "
                     "cloud AI assistants and backups you switch on.",
                     "For a live view of exactly what is sent and where, open Settings \u25b8 Privacy \u25b8 What "
                     "leaves my home."}),
            section("How we use your data",
                    {"We use your data to provide the service you asked for, to keep your account and devices "
                     "secure, to answer your support requests and, where you agreed, to improve the app. We do not "
                     "use it for advertising."}),
            section("Your UK-GDPR rights",
                    {"You have the right to access, correct and export your data, to have it erased, to object to "
                     "or restrict its processing and to withdraw your consent at any time. Export and deletion are "
                     "available in the account settings of the app. If you are unhappy with how we handle your "
                     "data, you can complain to the UK's data protection regulator, the Information "
                     "Commissioner's Office."}),
            section("Data retention & security",
                    {"We keep your data until you erase your account. Data is encrypted in transit, and every "
                     "device proves its identity with mutual TLS before it may talk to the service."}),
            section("Changes to this policy",
                    {"When this policy changes we update the date at the top and tell you in the app before the "
                     "change takes effect."}),
        },
    };
    return doc;
}

const LegalDocument& LegalDocuments::terms()
{
    // Built like the policy, but with a date of its own, which the closing section says marks the
    // last change. In "Acceptable use" the commas keep the three items apart: without the one
    // after "to manage." the second item would run on inside the first, and its bullet would
    // appear in the middle of a paragraph.
    static const LegalDocument doc{
        QStringLiteral("Terms & Conditions"),
        QStringLiteral("12 June 2026"),
        {
            section("Agreement",
                    {"By creating an account or using CaSORU you accept these terms. If you do not agree, please do "
                     "not use the service."}),
            section("Your account",
                    {"Keep your password and sign-in methods secret and tell us at once if you think someone else "
                     "has used your account. You are responsible for what happens under your account."}),
            section("Acceptable use",
                    {"\u2022 Use CaSORU lawfully and only for your own homes and devices, or those you are allowed "
                     "to manage.",
                     "\u2022 Do not disrupt the service, probe it for weaknesses or try to reach accounts, homes or "
                     "devices without permission.",
                     "\u2022 Take care with mains-powered devices: follow their makers' instructions and never rely on "
                     "remote control where safety is at stake."}),
            section("Devices & local operation",
                    {"Most control runs locally on your network. Cloud features such as remote access, messaging, "
                     "calls and AI assistants depend on your internet connection and on our servers being "
                     "reachable."}),
            section("No subscription for core control",
                    {"Controlling your own devices at home does not need a paid subscription. Optional paid "
                     "features are always described before you buy them."}),
            section("Warranties & liability",
                    {"Nothing in these terms limits your statutory rights as a consumer under UK law. Beyond those "
                     "rights the service is provided as it is, and we are not liable for losses that were not "
                     "foreseeable or that come from devices or services outside our control."}),
            section("Privacy",
                    {"Our Privacy Policy explains how we handle your personal data and forms part of these terms."}),
            section("Changes & contact",
                    {"We may change these terms; the date at the top shows when they last changed, and we tell you "
                     "in the app before a change takes effect. Questions can reach us through Help & Support in the "
                     "app."}),
        },
    };
    return doc;
}

bool LegalDocuments::isListItem(const QString& paragraph)
{
    // The marker counts only at the very start and only with its blank, so a bullet later in a
    // sentence does not make a list item. Empty text gives false.
    return paragraph.startsWith(kBullet);
}

QString LegalDocuments::itemText(const QString& paragraph)
{
    return isListItem(paragraph) ? paragraph.mid(kBullet.size()) : paragraph;
}

}  // namespace casoru
