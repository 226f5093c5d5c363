// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace qrv {

// One favourite file of a project; also what the quick-insert panel hands to
// the dictation coordinator when the user picks a file.
struct PinnedProjectFile {
    QUuid id;
    QString relativePath; // "/"-separated, relative to the project root
    bool isDirectory = false;
    QDateTime addedAt;

    QJsonObject toJson() const;
    // Every key is required; any bad key fails the entry.
    static std::optional<PinnedProjectFile> fromJson(const QJsonValue& value);

    friend bool operator==(const PinnedProjectFile&, const PinnedProjectFile&) = default;
};

} // namespace qrv
