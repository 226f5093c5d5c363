// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace qrv {

// Outcome of one keyring call.
enum class SecretStatus {
    Ok,       // the call did what was asked
    NotFound, // there is no item with that service and account
    Failed,   // the keyring refused or could not be reached
    // A write found no default collection to store into (the Secret Service
    // answers, but no keyring is set up to keep items), and none could be made.
    NoDefaultCollection,
};

struct SecretReadResult {
    SecretStatus status = SecretStatus::Failed;
    QByteArray data; // the item's bytes; empty unless status is Ok
};

// The desktop's secret storage, one item per (service, account) pair.
//
// Contract:
// - Every call is asynchronous. The callback runs exactly once, later, on the
//   thread that made the call (never inside the call itself), so callers can
//   chain steps without nesting event loops.
// - Calls on one store are carried out in the order they were made.
// - A value is never written anywhere but the keyring: there is no plaintext
//   fallback, an unavailable keyring is a failure.
// - Destroying the store drops the callbacks of calls still under way.
class SecretStore {
public:
    using ReadCallback = std::function<void(SecretReadResult)>;
    using StatusCallback = std::function<void(SecretStatus)>;

    virtual ~SecretStore() = default;

    virtual void read(const QString& service, const QString& account, ReadCallback done) = 0;

    // Creates the item or replaces its data; the text is stored as UTF-8.
    virtual void write(const QString& service, const QString& account, const QString& text, StatusCallback done) = 0;

    // Deletes the item; NotFound when there was none.
    virtual void remove(const QString& service, const QString& account, StatusCallback done) = 0;
};

} // namespace qrv
