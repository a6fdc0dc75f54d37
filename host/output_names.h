#pragma once
// The names a host shows for a formula's outputs. The library hands names
// back lower-cased ("ma5"); a trader wrote "MA5" or "Up", and expects to see
// that in a legend, a table header or a DataFrame column. Outputs without a
// name get a readable one from their statement: the expression as written
// ("C>O") or the drawing function ("DRAWTEXT"), "OUT3" when that is too long.
// Every name is unique within the formula.
#include <cstdint>
#include <string>
#include <vector>

class IIndexParser;

namespace abacor_host {

struct OutputName {
  std::string text;    // UTF-8, as shown
  bool named = false;  // the formula named the output (NAME:...)
};

// The longest expression used as the name of an unnamed output, in bytes.
constexpr size_t kLongestExpressionName = 24;

// Names of every output of a compiled parser; `engineText` is the text the
// parser compiled (GBK).
std::vector<OutputName> OutputDisplayNames(IIndexParser* parser, const std::string& engineText);

}  // namespace abacor_host
