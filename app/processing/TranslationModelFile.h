// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// Cheap checks of a downloaded file of a translation model, run before it is
// moved into place, so that a web page, an error text or a file of another
// kind served under the name is refused with a clear message instead of
// being installed: the file is not empty and not a web page; "config.json"
// is a JSON object; "model.bin" starts with the header of the converted
// model format (a format version the helper reads and, from version 2 on, a
// model kind in plain letters).
class TranslationModelFile final {
public:
    // The newest format version of "model.bin" that the helper reads.
    static constexpr quint32 kNewestModelFormatVersion = 6;

    // Empty when the file at `path` may be the model's file `name`;
    // otherwise why it cannot be (English).
    static QString check(const QString& name, const QString& path);
};

} // namespace qrv
