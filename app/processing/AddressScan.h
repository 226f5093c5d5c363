// SPDX-License-Identifier: MIT
#pragma once

#include "processing/IcuRegex.h"

#include <QStringView>

#include <vector>

namespace qrv {

// Web and e-mail addresses in a text, in one left-to-right pass.
//
// A web address is a scheme ("[A-Za-z][A-Za-z0-9+.-]*"), "://" and whatever
// follows up to white space or a backtick; an e-mail address is a local part
// ("[A-Za-z0-9_.+-]+"), "@" and a domain of two or more labels
// ("[A-Za-z0-9-]+") joined by dots. The addresses found are the ones a
// left-to-right regular-expression search for either form would find
// (leftmost first, a web address before an e-mail address at the same start,
// the longest form at each start, searching on after each one), so they do
// not overlap and are ordered by start and by end alike.
//
// Every character is looked at a bounded number of times: the run of scheme
// or local-part characters that a start lies in is measured once for all the
// starts inside it, so a long run that ends in no address ("aaaa… @",
// "aaaa… ://") costs its length, not its length squared.
class AddressScan final {
public:
    static std::vector<IcuRegex::Span> find(QStringView text);
};

} // namespace qrv
