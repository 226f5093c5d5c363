// SPDX-License-Identifier: MIT
#include "projects/ProjectsFileDisplayMode.h"

#include "core/AppPaths.h"

namespace qrv {

ProjectsFileDisplayMode::Mode ProjectsFileDisplayMode::load()
{
    const auto settings = AppPaths::openSettings();
    return fromRawValue(settings->value(QLatin1String(kKey)).toString());
}

void ProjectsFileDisplayMode::save(Mode mode)
{
    const auto settings = AppPaths::openSettings();
    settings->setValue(QLatin1String(kKey), rawValue(mode));
}

ProjectsFileDisplayMode::Mode ProjectsFileDisplayMode::fromRawValue(const QString& raw)
{
    return raw == QLatin1String("favorites") ? Mode::Favorites : Mode::Tree;
}

QString ProjectsFileDisplayMode::rawValue(Mode mode)
{
    return mode == Mode::Favorites ? QStringLiteral("favorites") : QStringLiteral("tree");
}

} // namespace qrv
