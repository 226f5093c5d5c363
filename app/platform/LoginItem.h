// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

namespace qrv {

// The app's own entry among the programs the desktop starts at login.
// Synchronous and cheap (a file or two); main thread.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // True when the desktop will start the app at the next login.
    virtual bool isEnabled() const = 0;

    // True when what the entry would start is a program inside a build tree
    // (a folder that holds a CMake cache), not an installed one.
    virtual bool startsBuildTreeProgram() const { return false; }

    // Each gives nothing on success, or the reason it failed (for the log;
    // not a text for the user).
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
};

} // namespace qrv
