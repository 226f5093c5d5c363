// SPDX-License-Identifier: MIT
#include "projects/ProjectsIndex.h"

#include "core/JsonReading.h"
#include "core/JsonWriting.h"

#include <QJsonArray>

namespace qrv {

QJsonObject ProjectsIndex::toJson() const
{
    QJsonObject object;
    if (activeProjectId)
        object.insert(QStringLiteral("activeProjectId"), json::uuidText(*activeProjectId));
    QJsonArray list;
    for (const ProjectProfileSummary& summary : projects) {
        QJsonObject entry;
        entry.insert(QStringLiteral("id"), json::uuidText(summary.id));
        entry.insert(QStringLiteral("lastOpenedAt"), json::isoDateText(summary.lastOpenedAt));
        entry.insert(QStringLiteral("name"), summary.name);
        entry.insert(QStringLiteral("profileFile"), summary.profileFile);
        entry.insert(QStringLiteral("rootPath"), summary.rootPath);
        list.append(entry);
    }
    object.insert(QStringLiteral("projects"), list);
    return object;
}

std::optional<ProjectsIndex> ProjectsIndex::fromJson(const QJsonObject& object, int* skippedSummaries)
{
    int skipped = 0;
    ProjectsIndex index;
    if (!json::isAbsent(object, QStringLiteral("activeProjectId"))) {
        const auto active = json::readUuid(object, QStringLiteral("activeProjectId"));
        if (!active)
            return std::nullopt;
        index.activeProjectId = *active;
    }
    const QJsonValue projects = object.value(QStringLiteral("projects"));
    if (!projects.isArray())
        return std::nullopt;
    for (const QJsonValue& element : projects.toArray()) {
        const QJsonObject entry = element.toObject();
        const auto id = json::readUuid(entry, QStringLiteral("id"));
        const auto lastOpenedAt = json::readIsoDate(entry, QStringLiteral("lastOpenedAt"));
        const auto name = json::readString(entry, QStringLiteral("name"));
        const auto profileFile = json::readString(entry, QStringLiteral("profileFile"));
        const auto rootPath = json::readString(entry, QStringLiteral("rootPath"));
        if (!element.isObject() || !id || !lastOpenedAt || !name || !profileFile || !rootPath) {
            ++skipped;
            continue;
        }
        index.projects.append(ProjectProfileSummary{*id, *name, *rootPath, *profileFile, *lastOpenedAt});
    }
    if (skippedSummaries)
        *skippedSummaries = skipped;
    return index;
}

} // namespace qrv
