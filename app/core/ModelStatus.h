// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// The status line of an on-device model service (the speech engine, the
// translation models): what the service is doing with its selected model, or
// what went wrong last. Views decide from the kind alone and translate it
// only where they show it (localizedModelStatus); the detail holds the
// service's own English words about a failure, for the tooltip and the log,
// or, for a deletion that failed, the path that is left (a name the app did
// not word, so it is shown in every language).
struct ModelStatus {
    enum class Kind {
        notInitialized, // no model loaded or installed
        downloading,
        installed,
        failed,           // a download or a load failed; detail says why
        cacheCorrupted,   // a download left partial files behind; detail says which
        clearCacheFailed, // deleting a model's files failed; detail is the folder or file left
    };

    Kind kind = Kind::notInitialized;
    QString detail;

    static ModelStatus notInitialized() { return {Kind::notInitialized, {}}; }
    static ModelStatus downloading() { return {Kind::downloading, {}}; }
    static ModelStatus installed() { return {Kind::installed, {}}; }
    static ModelStatus failed(const QString& detail) { return {Kind::failed, detail}; }
    static ModelStatus cacheCorrupted(const QString& detail) { return {Kind::cacheCorrupted, detail}; }
    static ModelStatus clearCacheFailed(const QString& detail) { return {Kind::clearCacheFailed, detail}; }

    // Something went wrong: the views show the line only then.
    bool isTrouble() const
    {
        return kind == Kind::failed || kind == Kind::cacheCorrupted || kind == Kind::clearCacheFailed;
    }

    // The status in the service's English words, as the log and the tooltips
    // show it: "Installed", "Error: <detail>", "Failed to clear cache: <detail>".
    QString englishText() const;

    friend bool operator==(const ModelStatus&, const ModelStatus&) = default;
};

} // namespace qrv
