// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qrv {

class Localizer;

// The help window's text sections, in the order they are shown. The
// permissions block sits between the privacy and the tips sections.
struct HelpSectionText {
    QString title;
    QStringList rows;
};

struct HelpSections {
    std::vector<HelpSectionText> beforePermissions; // quick start … privacy
    std::vector<HelpSectionText> afterPermissions;  // tips
};

namespace HelpContent {

// The rows of a section: the texts of "<prefix>.1" to "<prefix>.6" in
// `language`, in order. A text that begins with the prefix is left out: a
// key without a text comes back as the key itself, so a section with fewer
// rows just has fewer keys.
QStringList rows(const QString& keyPrefix, InterfaceLanguage language);
// The same from other string tables.
QStringList rows(const QString& keyPrefix, InterfaceLanguage language, const Localizer& localizer);

// The seven text sections, each titled by "<prefix>.title".
HelpSections sections(InterfaceLanguage language);

} // namespace HelpContent
} // namespace qrv
