/*
 * Finds the functions a formula's text calls that the function reference marks as looking at later
 * bars or reading the whole range. LookAheadFunctions walks the text byte by byte, skipping {...}
 * comments and quoted texts, cuts out runs of word bytes and upper-cases them. LooksAhead then
 * checks each word against the space-separated names of each reference entry through NamedIn. A
 * match is kept once, in the order it first appears.
 */
#include "look_ahead.h"

#include <algorithm>
#include <cstring>

#include "function_reference.h"

namespace abacor_backtest {
namespace {

bool WordByte(unsigned char c) {
  // Bytes 0x80 and above count as word bytes, so a name joined to multi-byte text is read as part
  // of a longer word and not matched.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c >= 0x80;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Whether `word` (upper case) is one of the space-separated names.
bool NamedIn(const char* names, const std::string& word) {
  // E.g. names "ZIG PEAK" and word "PEAK": "ZIG" differs in length, "PEAK" matches. The comparison
  // is exact, which is why words are upper-cased first.
  const char* p = names;
  while (*p != '\0') {
    const char* end = std::strchr(p, ' ');
    const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
    if (n == word.size() && word.compare(0, n, p, n) == 0) return true;
    if (!end) break;
    p = end + 1;
  }
  return false;
}

bool LooksAhead(const std::string& word) {
  const abacor_host::FunctionReference* entries = abacor_host::FunctionReferenceEntries();
  for (size_t i = 0; i < abacor_host::FunctionReferenceCount(); ++i) {
    const auto& e = entries[i];
    // Only entries that are functions count.
    if (e.function && (e.looksAhead || e.wholeRange) && NamedIn(e.names, word)) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> LookAheadFunctions(const std::string& formula) {
  std::vector<std::string> found;
  size_t i = 0;
  while (i < formula.size()) {
    const char c = formula[i];
    // Comments run to the next '}', texts to the next quote of their kind.
    if (c == '{' || c == '\'' || c == '"') {
      // An unterminated comment or text runs to the end of the formula, so nothing after it is
      // found.
      const size_t end = formula.find(c == '{' ? '}' : c, i + 1);
      i = end == std::string::npos ? formula.size() : end + 1;
      continue;
    }
    if (!WordByte(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < formula.size() && WordByte(static_cast<unsigned char>(formula[j]))) ++j;
    // The whole run of word bytes is one word, so "ZIGZAG" is never read as "ZIG".
    const std::string word = Upper(formula.substr(i, j - i));
    if (LooksAhead(word) && std::find(found.begin(), found.end(), word) == found.end()) found.push_back(word);
    i = j;
  }
  return found;
}

}  // namespace abacor_backtest
