#pragma once
// Who this installation is on the local network, beside the account's LAN
// key: an Ed25519 key pair made once per run of the application, whose
// public half is the installation id its beacons name. Every holder of the
// LAN key can sign a beacon for any user id; only this installation can sign
// with this private key, so a peer table entry bound to an installation id
// follows that installation alone when it moves to a new address.
//
//   LanInstallationIdentity& me = LanInstallationIdentity::current();
//   me.id();                                         // 43 characters, URL-safe Base64
//   const QString sig = me.sign(text);
//   LanInstallationIdentity::verify(me.id(), text, sig);   // true
//
// The private key never leaves memory: a restarted application is a new
// installation to its peers, which then take it in once its old entry has
// aged out of their tables.

#include <QByteArray>
#include <QString>

#include <memory>

namespace casoru {

class LanInstallationIdentity {
public:
    // The running root's identity, made on first use.
    static LanInstallationIdentity& current();

    LanInstallationIdentity();
    ~LanInstallationIdentity();
    LanInstallationIdentity(const LanInstallationIdentity&) = delete;
    LanInstallationIdentity& operator=(const LanInstallationIdentity&) = delete;

    // The public key; empty when no key could be made (then nothing is signed).
    const QString& id() const { return id_; }
    // The signature of message (UTF-8), URL-safe Base64 without padding;
    // empty when there is no key.
    QString sign(const QString& message) const;
    // Whether signature is id's signature of message. False for anything
    // malformed: an id that is no Ed25519 public key, a signature of the
    // wrong length.
    static bool verify(const QString& id, const QString& message, const QString& signature);

private:
    struct Key;
    std::unique_ptr<Key> key_;
    QString id_;
};

}  // namespace casoru
