// SPDX-License-Identifier: MIT
// make-tiny-whisper-model OUTPUT [test|tiny] [SEED]
// Writes a synthetic ggml Whisper model with random weights (see TinyWhisperModel.h).
#include "TinyWhisperModel.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT [test|tiny] [SEED]\n", argv[0]);
        return 2;
    }
    const std::string size = argc > 2 ? argv[2] : "test";
    const auto dims = size == "tiny" ? qrv::test::TinyWhisperDims::realisticTiny()
                                     : qrv::test::TinyWhisperDims::forTests();
    const uint32_t seed = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 1;
    if (!qrv::test::writeTinyWhisperModel(argv[1], dims, seed)) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
