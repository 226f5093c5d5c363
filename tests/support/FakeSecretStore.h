// SPDX-License-Identifier: MIT
#pragma once

#include "platform/SecretStore.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

namespace qrv::test {

// An in-memory SecretStore whose calls can be made to fail, for the keyring
// failures a real daemon will not produce on demand. Like the real one it
// answers later, from the event loop, in call order.
class FakeSecretStore final : public QObject, public SecretStore {
    Q_OBJECT

public:
    using Item = QPair<QString, QString>;

    void read(const QString& service, const QString& account, ReadCallback done) override;
    void write(const QString& service, const QString& account, const QString& text, StatusCallback done) override;
    void remove(const QString& service, const QString& account, StatusCallback done) override;

    // Answers the reads held back while holdReads was set (a keyring that
    // waits for the user to unlock it).
    void releaseHeldReads();

    QMap<Item, QByteArray> items;
    bool holdReads = false;
    bool failReads = false;
    bool failWrites = false;
    // Writes fail as on a keyring with no default collection.
    bool noDefaultCollection = false;
    // Writes answer Ok but keep nothing: a keyring that says yes and did not.
    bool dropWrites = false;
    bool failRemovals = false;
    int calls = 0;

private:
    QList<std::function<void()>> m_heldReads;
};

} // namespace qrv::test
