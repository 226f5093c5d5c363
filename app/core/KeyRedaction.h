// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace qrv::KeyRedaction {

// The one redaction of OpenAI keys and bearer tokens, for every text that
// may leave the machine or be shown: the developer log's entries (and with
// them its window and its copy), messages of the OpenAI client layer, and
// the text attached to a problem report (which removes more around it).
//
// Replaced by "<redacted>":
//  - `apiKey` itself wherever it stands (when it has six characters or more;
//    shorter ones would match ordinary words);
//  - "sk-" and at least three key characters (letters, digits, "_", "-",
//    "*" of a masked key) after a word boundary;
//  - a bearer token: "Bearer <redacted>";
//  - the rest of a key that a log, a terminal or a JSON string broke over
//    lines (redactKeyContinuations).
QString redactKeys(const QString& text, const QString& apiKey = {});

// Removes the pieces of keys that a log, a terminal or a JSON string broke
// over lines, once the keys' first pieces are "<redacted>".
//
// A line is left by a key when its last thing, before blanks and closers
// (quotes, brackets, ",", ";", a trailing "\"), is "<redacted>" or a key's
// unfinished start ("sk-", "sk-p": shorter than the other patterns take).
// The next line's leading run of key characters (letters, digits, "_",
// "-", with at least one letter or digit) is then the key's rest when
//  - it is all the line holds: a piece of any length; the key may go on,
//    so the line after it is tried too;
//  - a closing quote, a backslash (an escape in a JSON string), "&" or a
//    bracket follows it: a JSON record or a query broken inside the key;
//  - blanks and more words follow it (a terminal's wrap) and it has the
//    make of a key: at least eight characters, neither a plain word nor
//    hexadecimal digits only.
// An unfinished start whose rest is found goes too.
//
// A terminal wraps anywhere, also inside "sk-": a line that ends in a lone
// "s" or "sk" (after the line's start, a blank, a quote or "=") is a key's
// start when the next line's run begins with the rest of the prefix ("k-"
// after "s", "-" after "sk") and
//  - that run makes the key whole: at least 20 characters after "sk-",
//    with letters or digits, not a plain word ("k-means" or a row of dashes
//    is none);
//  - or it is all its line holds and reads as a key's kind ("k-proj-",
//    "-svcacct-") or a key's random part: an unfinished start, whose rest
//    the next line must give as above.
//
// Everything else stays: dashes, a list ("- item"), a sentence ("Recording
// started.", "Done.", "Error: …"), a hash in hexadecimal groups, a JSON
// record. A line that is only a 40- or 64-digit lower-case hexadecimal
// number also stays: that is how commits and checksums are written, and a
// piece of an OpenAI key, which mixes capitals, small letters and digits,
// has that form by chance less than once in 10^23; a key's short last piece
// has no such escape.
//
// Linear in the text: one pass over it, the replacements in a second one.
QString redactKeyContinuations(const QString& text);

} // namespace qrv::KeyRedaction
