// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv {

// Wraps the technical tokens of a dictated text in markdown code spans: paths,
// file names, shell commands with their arguments, code identifiers and branch
// names. Text already between backticks is left as it is.
//
// Pure and thread-safe; the patterns are compiled once per process.
class MarkdownTechnicalFormatter final {
public:
    MarkdownTechnicalFormatter() = delete;

    static QString format(const QString& text);
};

} // namespace qrv
