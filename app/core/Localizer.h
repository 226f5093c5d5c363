// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QHash>
#include <QString>

#include <array>
#include <optional>

namespace qrv {

// Looks interface texts up in the string tables of the three languages.
//
// A language's table is every "*.json" file in "<root>/<code>/" (root
// ":/strings", compiled in from resources/strings/), merged: each file is a
// flat JSON object of key → text, one file per area of the app (core.json,
// capture.json, ...). Files merge in name order; a key that two files define
// keeps its first text and a warning is logged.
//
// The tables are read once, when the localizer is made, and never change,
// so lookups are safe from any thread. Usage:
//     label->setText(qrv::localizedString(QStringLiteral("whisper.status.installed"), language));
//     const QString text = qrv::localizedString(QStringLiteral("capture.error.capture_failed"), language)
//                              .arg(detail); // templates take QString::arg, never printf
class Localizer {
public:
    // Tables under `root` (a resource path or a folder on disk).
    explicit Localizer(QString root = QStringLiteral(":/strings"));
    Q_DISABLE_COPY_MOVE(Localizer)

    // The localizer of the compiled-in tables.
    static Localizer& shared();

    // The text of `key` in `language`; never fails:
    //  - a language without a folder reads the English table (or, without
    //    that too, no table);
    //  - a text equal to its key in another language than English (missing,
    //    or left untranslated) is looked up once more in the English table;
    //  - a key that no table holds comes back as the key itself.
    QString string(const QString& key, InterfaceLanguage language) const;

    // The text of `key` in the language's own table, without falling back
    // to English or to the key: whether a translation is there at all.
    std::optional<QString> ownString(const QString& key, InterfaceLanguage language) const;

    // Whether the language has a folder of string tables.
    bool hasTable(InterfaceLanguage language) const;

private:
    using Table = QHash<QString, QString>;
    // Nothing when the language has no folder.
    const std::optional<Table>& table(InterfaceLanguage language) const;
    std::optional<Table> load(InterfaceLanguage language) const;

    QString m_root;
    std::array<std::optional<Table>, kAllInterfaceLanguages.size()> m_tables;
};

// Localizer::shared().string(key, language): the one lookup through which
// every visible text of the app is fetched.
QString localizedString(const QString& key, InterfaceLanguage language);

} // namespace qrv
