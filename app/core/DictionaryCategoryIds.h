// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

namespace qrv {

// The identifiers of the seven built-in term-dictionary categories, in their
// fixed order; a stored dictionary selection keeps only these.
const QStringList& dictionaryCategoryIds();

// The current identifier of a category: older stored names ("developer",
// "aiPrompting", "productManager", "designer", matched exactly) map to the
// ones that replaced them; anything else is returned unchanged.
QString canonicalDictionaryCategoryId(const QString& id);

} // namespace qrv
