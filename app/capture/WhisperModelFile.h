// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// A structural check of a ggml Whisper model file, run before the engine
// loads it. The engine's own loader reads a file that ends early as far as it
// goes (a file cut inside its last tensor even loads "successfully"), so a
// truncated or damaged download is caught here with a clear message instead.
// The sizes the header gives must fit the file: the engine allocates its
// tensors from them before reading a weight, so a header that lies would
// ask for terabytes. The check reads the headers and seeks over the tensor data: it costs a few
// milliseconds even for large models.
class WhisperModelFile {
public:
    // Empty when the file is sound; otherwise what is wrong with it (English).
    static QString check(const QString& path);
    // The check a downloaded file passes before it is moved into place: the
    // same as check(), and in a build without the engine at least the
    // format's magic number, so a web page or an error text served in place
    // of a model is never installed as one.
    static QString checkDownloaded(const QString& path);
};

} // namespace qrv
