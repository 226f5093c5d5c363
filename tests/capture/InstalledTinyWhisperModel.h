// SPDX-License-Identifier: MIT
#pragma once

#include "TinyWhisperModel.h"

#include <QString>

namespace qrv::test {

// Puts the tiny synthetic model in the on-device models folder of the
// current home under a catalogue model's id, as a finished download leaves
// it: the ggml file named for that model in its first local folder, beside
// the record of its size. Returns the folder, or empty when it could not be
// written (or the id is not in the catalogue).
QString installTinyWhisperModel(const QString& modelId, const TinyWhisperDims& dims = TinyWhisperDims::forTests());

} // namespace qrv::test
