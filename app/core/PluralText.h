// SPDX-License-Identifier: MIT
#pragma once

#include "core/InterfaceLanguage.h"

#include <QString>

namespace qrv {

class Localizer;

// The plural categories of the Unicode plural rules; Russian and Ukrainian
// use one (1, 21, 101), few (2–4, 22–24) and many (0, 5–20, 25), English one
// and other.
enum class PluralCategory { zero, one, two, few, many, other };

// The category ICU's plural rules give `count` in `language`.
PluralCategory pluralCategory(qint64 count, InterfaceLanguage language);

// "zero", "one", "two", "few", "many" or "other".
QString rawValue(PluralCategory category);

// A number with its noun, from a family of string-table keys named
// "<key>.<category>" ("history.count.one", "history.count.few", ...): the
// text of the category of `count`, else of "<key>.other", with the count in
// place of "%1" (written as the language writes numbers, with no-break
// spaces between groups of digits). Every text where a number meets a noun
// goes through here.
QString pluralText(const QString& key, qint64 count, InterfaceLanguage language);
// The same over the tables of `localizer`.
QString pluralText(const Localizer& localizer, const QString& key, qint64 count, InterfaceLanguage language);

} // namespace qrv
