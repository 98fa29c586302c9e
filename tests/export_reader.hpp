// SPDX-License-Identifier: MIT
// The exports read back, by a minimal RFC 4180 reader and a minimal RFC 8259
// parser of the tests' own, and compared with the oracle's records: for the
// export check of every platform and for the export fuzz target.
#pragma once

#include "drinks/choices.hpp"
#include "oracle.hpp"

#include <string>
#include <string_view>

namespace export_reader {

/// The first way in which `exported`, the file that `choices` asks for
/// (drinks.csv, drinks.json or drinks.html), differs from the oracle's
/// `records`, or "" when it holds them exactly. Read as a spreadsheet or a
/// script would read it: a quote inside a field that is not quoted, a
/// missing apostrophe before a formula's start, an unknown escape, a
/// record out of its place all count.
std::string mismatch(std::string_view exported, const drinks::Choices& choices, const oracle::Records& records);

}  // namespace export_reader
