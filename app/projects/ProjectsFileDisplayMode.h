// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// How the projects window lists the selected project's files, kept in the
// app's settings file under "projectsFileDisplayMode" ("tree" or
// "favorites") across openings and launches. The quick-insert panel keeps
// its own mode.
//
// Main thread only.
class ProjectsFileDisplayMode final {
public:
    enum class Mode { Tree, Favorites };

    static constexpr const char* kKey = "projectsFileDisplayMode";

    // Exactly "favorites" is the favourites; anything else, or nothing
    // stored, the tree. Reading never writes the value back.
    static Mode load();
    static void save(Mode mode);

    static Mode fromRawValue(const QString& raw);
    static QString rawValue(Mode mode);
};

} // namespace qrv
