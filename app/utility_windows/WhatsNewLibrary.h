// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"
#include "utility_windows/WhatsNewContent.h"

#include <QString>

#include <optional>

namespace qrv {

// Where the what's-new content and its media live, below a root folder: the
// app's resources (":/", from resources/) or a folder of a test.
//
// The content file for a version and a language code is the first that
// exists of:
//   WhatsNew/<version>/<code>.json
//   WhatsNew/<version>.<code>.json
//   <version>.<code>.json
//   <code>.json                      (serves every version)
// A media file is the first that exists of WhatsNew/<version>/media/<file>
// (when the media knows its version), WhatsNew/media/<file> and <file>.
//
// Nothing is cached: every load reads and decodes the file again. Failures
// are silent; they only mean there is no content.
class WhatsNewLibrary {
public:
    explicit WhatsNewLibrary(QString root = QStringLiteral(":/"));

    std::optional<QString> contentPath(const QString& version, const QString& languageCode) const;

    // The decoded content with its version (and its media's) set to
    // `version`; nothing when no file exists, or it cannot be read or
    // decoded.
    std::optional<WhatsNewContent> loadContent(const QString& version, const QString& languageCode) const;

    std::optional<QString> mediaPath(const WhatsNewMedia& media, const QString& fileName) const;

    // The preview's content when the resources have none: one item saying
    // so, in `language`.
    static WhatsNewContent developerFallbackContent(const QString& version, InterfaceLanguage language);

    const QString& root() const { return m_root; }

private:
    std::optional<QString> existing(const QString& relativePath) const;

    QString m_root;
};

} // namespace qrv
