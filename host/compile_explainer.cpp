/*
 * Explains an engine compile error by going back from the engine's error position to the character
 * of the formula the user wrote, then choosing a message from the error code and the text around
 * that character. The engine counts positions in its prepared text, which has comments blanked and
 * a `0` put in front of some signs, so PreparedToEngine maps those positions back to engine bytes.
 * A Formula splits the engine bytes into characters, decoding them as GBK or as UTF-8. Diagnose
 * sends each code to a helper that asks the Formula about statements, words and quotes. Some
 * helpers compile probe formulas with fresh engine parsers to learn more. ExplainCompileError then
 * turns the chosen character into a 1-based line and column.
 */
#include "compile_explainer.h"

#include <abacor/abacor.h>

#include <algorithm>
#include <cctype>

#include "compile_messages.h"
#include "text_encoding.h"

namespace abacor_host {
namespace {

// Means "no position". Diagnosis::caret, Find and SkipSpacesBack return it when there is no place
// to point at.
constexpr size_t kNone = static_cast<size_t>(-1);

// One character of the formula: where it starts in the engine's bytes and what it is.
struct Char {
  // Offset of this character's first byte in the engine text. The engine reports its error
  // positions in bytes, and this field lets them be turned back into characters.
  size_t engineByte;
  // Byte length in the engine text: 1 for ASCII and 2 for a GBK double-byte character, or up to 4
  // for a UTF-8 sequence.
  size_t engineBytes;
  // Code point used for all classification. A character that cannot be decoded gets '?' in GBK
  // input and U+FFFD in UTF-8 input.
  uint32_t codePoint;
  std::string utf8;
};

// Full-width punctuation that Chinese input methods type in place of the ASCII character.
struct WidePunctuation {
  uint32_t codePoint;
  const char* ascii;
  const char* name;
};

// Several full-width characters map to the same ASCII character; for example the ideographic comma
// also maps to ",". Each "quote" entry maps to a single quote, because formula texts use single
// quotes.
constexpr WidePunctuation kWidePunctuation[] = {
    {0xFF0C, ",", "comma"},
    {0xFF1B, ";", "semicolon"},
    {0xFF1A, ":", "colon"},
    {0xFF08, "(", "parenthesis"},
    {0xFF09, ")", "parenthesis"},
    {0x201C, "'", "quote"},
    {0x201D, "'", "quote"},
    {0x2018, "'", "quote"},
    {0x2019, "'", "quote"},
    {0xFF1D, "=", "equals sign"},
    {0xFF1E, ">", "greater-than sign"},
    {0xFF1C, "<", "less-than sign"},
    {0xFF0B, "+", "plus sign"},
    {0xFF0D, "-", "minus sign"},
    {0x3001, ",", "comma"},
};
static_assert(sizeof(kWidePunctuation) / sizeof(kWidePunctuation[0]) == 15, "full-width punctuation table");

// Linear search through the table. It returns the first entry whose code point matches, or nullptr
// for any other character.
const WidePunctuation* FindWidePunctuation(uint32_t cp) {
  for (const WidePunctuation& p : kWidePunctuation)
    if (p.codePoint == cp) return &p;
  return nullptr;
}

// gbk-char := lead(0x81-0xFE) trail | single byte
std::vector<Char> SplitGbk(const std::string& text) {
  std::vector<Char> chars;
  for (size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // A lead byte as the last byte of the text has no trail byte, so it is taken as a one-byte
    // character. For example, "A\xB0" splits into 'A' and a one-byte 0xB0.
    const size_t n = (b >= 0x81 && b <= 0xFE && i + 1 < text.size()) ? 2 : 1;
    // By default the byte is its own code point and display text, which is correct for ASCII
    // bytes.
    Char c{i, n, b, std::string(1, static_cast<char>(b))};
    if (b >= 0x80) {
      c.utf8 = GbkToUtf8(text.substr(i, n));
      size_t length = 0;
      // If the GBK conversion returns nothing or undecodable UTF-8, the character still keeps its
      // bytes and position but is classified as '?'.
      if (c.utf8.empty() || !DecodeUtf8(c.utf8, 0, &c.codePoint, &length)) c.codePoint = '?';
    }
    chars.push_back(std::move(c));
    i += n;
  }
  return chars;
}

std::vector<Char> SplitUtf8(const std::string& text) {
  std::vector<Char> chars;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = 0;
    size_t n = 0;
    if (!DecodeUtf8(text, i, &cp, &n)) {
      // An invalid byte becomes a one-byte character. This keeps every later character's
      // engineByte exact, so byte-to-character lookups still work after bad input.
      chars.push_back({i, 1, 0xFFFD, "?"});
      ++i;
      continue;
    }
    chars.push_back({i, n, cp, text.substr(i, n)});
    i += n;
  }
  return chars;
}

// The characters the engine's tokenizer does not take into a name or number (all others,
// every byte from 0x80 up included, make up words).
bool IsAsciiNonWord(uint32_t cp) {
  static const std::string kNonWord = "{} \t\r\n+-*/><=,)(!:&|\"';";
  // Code points from 0x80 up are never separators here, so Chinese characters and undecodable
  // bytes count as parts of a word.
  return cp < 0x80 && kNonWord.find(static_cast<char>(cp)) != std::string::npos;
}

// Whether a sign after this character continues an operand (so the engine inserts no `0`).
bool EndsOperand(unsigned char ch) {
  // A `;` starts a new statement, so a sign after it is a leading sign and gets a `0`.
  if (ch == ';') return false;
  // After another operator no `0` is inserted. For example, in "A*-B" the minus stays as written.
  if (ch == ')' || ch == '*' || ch == '/' || ch == '-' || ch == '+') return true;
  // After a name, a number or any non-ASCII byte the sign is a binary operator. After other
  // separators such as `(`, `,` or `=`, a `0` is inserted: "(-1" becomes "(0-1".
  return ch >= 0x80 || !IsAsciiNonWord(ch);
}

// The engine blanks closed comments, then puts a `0` before every sign that does not follow
// an operand (outside quoted texts). Returns, for each byte of that prepared text, the byte
// of the engine text it came from.
std::vector<size_t> PreparedToEngine(const std::string& engine) {
  // The braces are blanked in a copy of the same length, so each index i of `text` is still engine
  // byte i.
  std::string text = engine;
  for (size_t open = text.find('{'); open != std::string::npos;) {
    const size_t close = text.find('}', open + 1);
    // An unclosed `{` stops the blanking, and everything from it on is kept as it is.
    if (close == std::string::npos) break;
    for (size_t k = open; k <= close; ++k)
      if (text[k] != '\r' && text[k] != '\n') text[k] = ' ';
    open = text.find('{', close + 1);
  }
  std::vector<size_t> map;
  map.reserve(text.size() + 16);
  bool seen = false, quoted = false;
  unsigned char previous = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i] == '\t' ? ' ' : text[i];
    // An inserted `0` has no byte of its own, so it maps to the sign's byte, and the sign then
    // maps to the same byte again. For example, engine "-5" is prepared as "0-5", giving map {0,
    // 0, 1}.
    if ((ch == '-' || ch == '+') && !quoted && (!seen || !EndsOperand(previous))) map.push_back(i);
    map.push_back(i);
    if (ch == '\'') quoted = !quoted;
    // A quoted text never reaches past its statement, so an unbalanced quote does not change how
    // later lines are prepared.
    if (ch == ';' || ch == '\n') quoted = false;
    // Spaces, including tabs turned into spaces, leave `previous` at the last visible character.
    // In "A - B", the character before the minus is 'A', so no `0` is inserted.
    if (ch != ' ') {
      seen = true;
      previous = static_cast<unsigned char>(ch);
    }
  }
  return map;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// What a diagnosis says, and the character the caret goes under (kNone: no place in the text).
struct Diagnosis {
  std::string message;
  size_t caret;
};

// The failing formula as characters, with comments blanked, and the questions the
// diagnoses ask about it.
class Formula {
 public:
  // chars_ keeps the formula as written, for display. cp_ is the parallel list of code points that
  // gets its comments blanked, and every structural question is asked of cp_.
  Formula(std::vector<Char> chars) : chars_(std::move(chars)) {
    cp_.reserve(chars_.size());
    for (const Char& c : chars_) cp_.push_back(c.codePoint);
    BlankComments();
  }

  size_t Size() const { return cp_.size(); }
  // Out-of-range indices read as 0, which matches no tested character, so callers can look one
  // character past the end without checking bounds.
  uint32_t At(size_t i) const { return i < cp_.size() ? cp_[i] : 0; }
  const std::vector<Char>& Chars() const { return chars_; }

  // The character holding an engine byte (Size() past the end).
  size_t CharAtByte(size_t byte) const {
    // This is a linear scan. A byte inside a multi-byte character maps to that character, and
    // bytes past the end map to Size().
    for (size_t i = 0; i < chars_.size(); ++i)
      if (byte < chars_[i].engineByte + chars_[i].engineBytes) return i;
    return chars_.size();
  }

  // The statement holding character i: [first, end), end at its `;`, line break or the text's end.
  void Statement(size_t i, size_t* first, size_t* end) const {
    // Both scans start at i. If i itself is a `;`, the statement ending there is returned. For
    // example, in "A:1;B:2" with i=3 the result is [0, 3).
    size_t s = std::min(i, cp_.size());
    while (s > 0 && cp_[s - 1] != ';' && cp_[s - 1] != '\n') --s;
    size_t e = std::min(i, cp_.size());
    while (e < cp_.size() && cp_[e] != ';' && cp_[e] != '\n') ++e;
    *first = s;
    *end = e;
  }

  // The word (name or number) starting at i: its end.
  size_t WordEnd(size_t i) const {
    size_t e = i;
    while (e < cp_.size() && !IsAsciiNonWord(cp_[e])) ++e;
    return e;
  }

  std::string Text(size_t first, size_t end) const {
    std::string out;
    // The text is built from chars_, so comments are shown as written, not blanked.
    for (size_t i = first; i < end && i < chars_.size(); ++i) out += chars_[i].utf8;
    return out;
  }

  size_t SkipSpaces(size_t i) const {
    while (i < cp_.size() && (cp_[i] == ' ' || cp_[i] == '\t' || cp_[i] == '\r')) ++i;
    return i;
  }

  // Moves back from i over spaces, tabs and carriage returns.
  size_t SkipSpacesBack(size_t i) const {  // the last non-space character before i, or kNone
    while (i > 0) {
      --i;
      if (cp_[i] != ' ' && cp_[i] != '\t' && cp_[i] != '\r') return i;
    }
    return kNone;
  }

  // Whether character i lies inside a single-quoted text of its statement.
  bool Quoted(size_t i) const {
    size_t first = 0, end = 0;
    Statement(i, &first, &end);
    bool quoted = false;
    for (size_t k = first; k < i; ++k)
      if (cp_[k] == '\'') quoted = !quoted;
    return quoted;
  }

  size_t EngineBytes(size_t first, size_t end) const {
    size_t n = 0;
    // For example, a GBK name of three Chinese characters and one digit is 7 engine bytes.
    for (size_t i = first; i < end && i < chars_.size(); ++i) n += chars_[i].engineBytes;
    return n;
  }

 private:
  // Closed comments { ... } as the engine blanks them; line breaks stay.
  void BlankComments() {
    // Works on the same rules as PreparedToEngine, but on code points. Line breaks survive, so
    // statement boundaries and line numbers do not move.
    for (size_t open = Find('{', 0); open != kNone;) {
      const size_t close = Find('}', open + 1);
      if (close == kNone) return;
      for (size_t k = open; k <= close; ++k)
        if (cp_[k] != '\r' && cp_[k] != '\n') cp_[k] = ' ';
      open = Find('{', close + 1);
    }
  }

  // Returns kNone, not Size(), when the code point is absent, which BlankComments tests for.
  size_t Find(uint32_t cp, size_t from) const {
    for (size_t i = from; i < cp_.size(); ++i)
      if (cp_[i] == cp) return i;
    return kNone;
  }

  std::vector<Char> chars_;
  std::vector<uint32_t> cp_;
};

// The number of arguments the engine expects of a function, found by compiling calls with
// one, two, ... arguments; -1 when none is accepted.
int32_t ExpectedArgumentCount(const std::string& function) {
  // Each call is tried with the constant argument 1. n goes from 1 to 8, and args grows to "1,1",
  // then "1,1,1", and so on.
  std::string args = "1";
  for (int32_t n = 1; n <= 8; ++n, args += ",1") {
    // A fresh parser for each attempt, released before its result is looked at. Failing to create
    // one ends the search with -1.
    IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
    if (!parser) return -1;
    const bool ok = parser->Compile(function + "(" + args + ");", {}, {});
    ParseErrorInfo info{};
    parser->GetErrorInfo(&info);
    IndexObjCreator::ReleaseIndexParserObj(&parser);
    // The first count that compiles, or that fails with a code other than 22, is taken as the
    // expected count. For example, for a two-argument function n=1 fails with 22 and n=2 compiles,
    // which returns 2.
    if (ok || info.code != 22) return n;
  }
  return -1;
}

// What kind of keyword a word is, or empty when it is none.
std::string KeywordKind(const std::string& word) {
  const std::string lower = Lower(word);
  // Checked first and case-insensitively, so AND and OR count as operators even if the other
  // lookups would also know them.
  if (lower == "and" || lower == "or") return "an operator";
  if (CParserHelper::IsParamIndex(lower)) return "a data field";
  if (CParserHelper::IsFunc(lower)) return "a function";
  if (CParserHelper::IsConst(lower)) return "a colour, style or line-width keyword";
  return "";
}

bool IsAsciiIdentifier(const std::string& w) {
  // Only ASCII letters, digits and '_' are allowed, with no leading digit. Chinese names are never
  // identifiers here.
  if (w.empty() || std::isdigit(static_cast<unsigned char>(w[0]))) return false;
  for (char c : w)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}

// Short names such as N, M1, P2 or LEN, and the usual period names, are most often parameters.
// How the caller gives a parameter its value, for this word: NAME replaced.
std::string ParameterSyntax(const std::string& syntax, const std::string& word) {
  const size_t at = syntax.find("NAME");
  // Replaces only the first NAME. For example, the syntax "--param NAME=value" with the word N
  // gives "--param N=value".
  return at == std::string::npos ? syntax : syntax.substr(0, at) + word + syntax.substr(at + 4);
}

bool LooksLikeParameter(const std::string& word) {
  if (!IsAsciiIdentifier(word)) return false;
  static const char* const kNames[] = {"short", "long", "mid", "period", "days", "fast", "slow", "signal", "len"};
  for (const char* n : kNames)
    if (Lower(word) == n) return true;
  size_t letters = 0;
  while (letters < word.size() && std::isalpha(static_cast<unsigned char>(word[letters]))) ++letters;
  // Otherwise the word needs at most two leading letters and at most four characters. N, M1, MA5
  // and P10 pass, while ABC (three letters) and MA100 (five characters) do not.
  return letters <= 2 && word.size() <= 4;
}

// Full-width punctuation in the statement of character i, outside quoted texts.
bool FindWide(const Formula& f, size_t i, Diagnosis* d) {
  size_t first = 0, end = 0;
  f.Statement(i, &first, &end);
  bool quoted = false;
  // Scans the whole statement, not only from i, because the engine may report the error after the
  // full-width character. The first one found outside quotes wins.
  for (size_t k = first; k < end; ++k) {
    // The ASCII quote is toggled before the lookup, and full-width quotes never toggle, so a
    // full-width quote is always reported.
    if (f.At(k) == '\'') quoted = !quoted;
    const WidePunctuation* p = quoted ? nullptr : FindWidePunctuation(f.At(k));
    if (!p) continue;
    const std::string glyph = f.Text(k, k + 1);
    if (std::string(p->name) == "quote") {
      d->message = "full-width quote " + glyph + ": texts are written in ASCII single quotes, e.g. 'UP'";
    } else {
      d->message = "full-width " + std::string(p->name) + " " + Quote(glyph) + ": write the ASCII " + p->name + " " +
                   Quote(p->ascii) + " instead";
    }
    d->caret = k;
    return true;
  }
  return false;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A keyword one slip of the keyboard away from the word (a character left out, swapped with
// its neighbour, mistyped or added), in upper case; empty when there is none.
std::string NearKeyword(const std::string& word) {
  // Words shorter than three characters are not matched, because nearly any short word is one slip
  // from some keyword.
  if (word.size() < 3 || !IsAsciiIdentifier(word)) return "";
  const std::string w = Lower(word);
  static const std::string kKeys = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<std::string> candidates;
  // The candidates are deletions, then swaps of neighbours, then substitutions, then insertions. A
  // word of length L gives L + (L-1) + 36L + 36(L+1) candidates, which is 331 for L=4.
  for (size_t i = 0; i < w.size(); ++i) candidates.push_back(w.substr(0, i) + w.substr(i + 1));
  for (size_t i = 0; i + 1 < w.size(); ++i) {
    std::string t = w;
    std::swap(t[i], t[i + 1]);
    candidates.push_back(t);
  }
  for (size_t i = 0; i < w.size(); ++i)
    for (char c : kKeys) candidates.push_back(w.substr(0, i) + c + w.substr(i + 1));
  for (size_t i = 0; i <= w.size(); ++i)
    for (char c : kKeys) candidates.push_back(w.substr(0, i) + c + w.substr(i));
  // Slips happen late in a word more often than early: the keyword sharing the longest
  // beginning with the word wins.
  std::string best;
  size_t bestShared = 0;
  for (const std::string& c : candidates) {
    // A substitution with the same letter rebuilds the word itself, which is skipped. AND and OR
    // are also skipped as suggestions.
    const std::string kind = c == w ? "" : KeywordKind(c);
    if (kind.empty() || kind == "an operator") continue;
    size_t shared = 0;
    while (shared < c.size() && shared < w.size() && c[shared] == w[shared]) ++shared;
    // A tie keeps the earlier candidate, so a deletion or a swap beats a substitution that shares
    // an equally long beginning.
    if (best.empty() || shared > bestShared) best = c, bestShared = shared;
  }
  return Upper(best);
}

// Whether a statement after `from` defines the word (WORD: or WORD:= at its start).
bool DefinedLater(const Formula& f, size_t from, const std::string& word) {
  for (size_t i = from; i < f.Size(); ++i) {
    // Each `;` or line break from `from` on starts a candidate statement.
    if (f.At(i) != ';' && f.At(i) != '\n') continue;
    const size_t start = f.SkipSpaces(i + 1), end = f.WordEnd(start);
    // A `:` after the name covers both WORD: and WORD:=, and names are compared
    // case-insensitively.
    if (end > start && Lower(f.Text(start, end)) == Lower(word) && f.At(f.SkipSpaces(end)) == ':') return true;
  }
  return false;
}

Diagnosis UnknownName(const Formula& f, size_t at, const std::string& paramSyntax) {
  const size_t end = f.WordEnd(at);
  const std::string word = f.Text(at, end);
  // The caret goes under the opening double quote.
  if (at > 0 && f.At(at - 1) == '"')
    return {"texts are written in single quotes: write '" + word + "' instead of \"" + word + "\"", at - 1};
  if (f.At(end) == '"') return {"texts are written in single quotes: write '" + word + "', not \"" + word + "\"", at};
  size_t first = 0, stmtEnd = 0;
  f.Statement(at, &first, &stmtEnd);
  const size_t next = f.SkipSpaces(end);
  // A name opening its statement and followed by `=` is taken as an attempt to define it, such as
  // "MA5=MA(C,5)".
  if (f.SkipSpaces(first) == at && f.At(next) == '=')
    return {Quote(word + "=") + " compares, it does not define a name: write " + word + ": for an output or " + word +
                ":= for a hidden variable",
            at};
  // Starts at the end of this statement, so only later statements count.
  if (DefinedLater(f, stmtEnd, word))
    return {Quote(word) + " is used before the statement that defines it: define a name before using it", at};
  const std::string near = NearKeyword(word);
  const std::string guess = near.empty() ? "" : ": did you mean " + near + "?";
  // A `(` after optional spaces makes the word a function call. The "did you mean" guess is then
  // kept even if the word looks like a parameter.
  if (f.At(next) == '(') return {"unknown function " + Quote(word) + guess, at};
  if (LooksLikeParameter(word))
    return {"unknown name " + Quote(word) + ": if " + word + " is a parameter, give it a value (" +
                ParameterSyntax(paramSyntax, word) + ")",
            at};
  if (!guess.empty()) return {"unknown name " + Quote(word) + guess, at};
  return {"unknown name " + Quote(word) + ": it is not a keyword, and no statement before defines it", at};
}

Diagnosis UnclosedOrMisplaced(const Formula& f, size_t at) {
  size_t first = 0, end = 0;
  f.Statement(at, &first, &end);
  int32_t depth = 0, quotes = 0;
  size_t lastQuote = kNone;
  for (size_t k = first; k < end; ++k) {
    // Parentheses are counted only outside quoted texts; the quote characters themselves are
    // skipped.
    if (f.At(k) == '\'') ++quotes, lastQuote = k;
    if (quotes % 2 == 1 || f.At(k) == '\'') continue;
    depth += f.At(k) == '(' ? 1 : f.At(k) == ')' ? -1 : 0;
  }
  if (quotes % 2 == 1) {
    const std::string rest = f.Text(end, f.Size());
    // With an odd number of quotes, a quote after the `;` on the same line shows that the `;`
    // split a text. For example, "A:='x;y';" ends the statement at "A:='x", and the rest ";y';"
    // holds a quote.
    const bool semicolonInText = f.At(end) == ';' && rest.substr(0, rest.find('\n')).find('\'') != std::string::npos;
    return {semicolonInText ? "a ; inside a quoted text ends the statement: texts cannot hold ;"
                            : "this quoted text is not closed with '",
            lastQuote};
  }
  if (depth > 0) {
    // The caret goes just after the last visible character of the statement, where the missing ")"
    // belongs. It falls back to the statement's end when nothing visible is in it.
    const size_t last = f.SkipSpacesBack(end);
    return {depth == 1
                ? "a \"(\" is not closed: a \")\" is missing at the end of the statement"
                : std::to_string(depth) + " parentheses are not closed: \")\" is missing at the end of the statement",
            last == kNone || last < first ? end : last + 1};
  }
  if (f.At(at) == ')') return {"this \")\" closes no \"(\"", at};
  const std::string word = f.Text(at, f.WordEnd(at));
  return {Quote(word) + " must be followed by its arguments in parentheses: " + word + "(...)", at};
}

// call := '(' argument (',' argument)* ')' ; the arguments written in the call whose "(" is at
// open: their count, and whether one is empty.
int32_t CountArguments(const Formula& f, size_t open, bool* empty) {
  // count starts at 1 and rises at each top-level comma. content records whether the current
  // argument has any visible character.
  int32_t depth = 0, count = 1;
  bool quoted = false, content = false;
  *empty = false;
  // Stops at the statement's end. Without a closing `)`, the count seen so far is returned.
  for (size_t k = open + 1; k < f.Size() && f.At(k) != ';' && f.At(k) != '\n'; ++k) {
    const uint32_t c = f.At(k);
    if (c == '\'') quoted = !quoted;
    if (quoted) continue;
    // Inner parentheses raise depth, so commas and `)` inside a nested call belong to it.
    if (depth == 0 && (c == ',' || c == ')')) {
      // "F(1,,2)" and "F(1,)" mark an empty argument. "F()" does not, because there is one
      // argument and no comma.
      if (!content && (c == ',' || count > 1)) *empty = true;
      // "F()" returns 0, and "F(1,2)" returns 2.
      if (c == ')') return content || count > 1 ? count : 0;
      ++count;
      content = false;
      continue;
    }
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (c != ' ' && c != '\t') content = true;
  }
  return count;
}

Diagnosis ArgumentCount(const Formula& f, size_t at) {
  const std::string word = f.Text(at, f.WordEnd(at));
  const size_t open = f.SkipSpaces(f.WordEnd(at));
  // An unknown word, or a function without `(`, is read as an operator missing an operand.
  const bool function = KeywordKind(word) == "a function" && f.At(open) == '(';
  if (!function) return {"a value is missing here: an operator needs a value on each side", at};
  bool empty = false;
  const int32_t given = CountArguments(f, open, &empty);
  const int32_t expected = ExpectedArgumentCount(Lower(word));
  // An empty argument is reported before any comparison of counts, since its count would be
  // misleading.
  if (empty) return {"an argument of " + word + " is empty", at};
  if (expected < 0) return {word + " is called with the wrong number of arguments", at};
  auto args = [](int32_t n) { return std::to_string(n) + (n == 1 ? " argument" : " arguments"); };
  return {word + " takes " + args(expected) + ", not " + std::to_string(given), at};
}

Diagnosis DefinedTwice(const Formula& f, size_t at) {
  size_t first = 0, end = 0;
  f.Statement(at, &first, &end);
  size_t word = at;
  // When the caret is on the `:`, it is moved back over spaces and then over the word to reach the
  // start of the name.
  if (f.At(at) == ':') {
    const size_t last = f.SkipSpacesBack(at);
    word = last;
    while (word != kNone && word > first && !IsAsciiNonWord(f.At(word - 1))) --word;
  }
  if (word == kNone) return {"\":\" or \":=\" must follow the name being defined", at};
  const std::string name = f.Text(word, f.WordEnd(word));
  // The found name must be the first thing in its statement, or the definition is not where the
  // engine accepts one.
  if (f.SkipSpaces(first) != word) return {"a statement defines one name, at its start: NAME:... or NAME:=...", at};
  const std::string kind = KeywordKind(name);
  // Keywords get a reserved-word message, with the name plus "1" as a suggestion.
  if (!kind.empty())
    return {Quote(name) + " is " + kind +
                ", a reserved word: it cannot be the name being defined (choose "
                "another name, e.g. " +
                name + "1)",
            word};
  return {Quote(name) + " is already defined: each name is defined once", word};
}

Diagnosis BadOperator(const Formula& f, size_t at, int32_t code) {
  // The two characters at the caret, used to name two-character operators such as "==" or "=<".
  const std::string pair = f.Text(at, at + 2);
  if (code == 12 && f.At(at) == ')') return {"the parentheses before this \")\" must hold exactly one value", at};
  if (code == 12 && pair == "==") return {"\"==\" is not an operator: compare with a single \"=\"", at};
  // The order is swapped in the suggestion: "=<" suggests "<=", and "=>" suggests ">=".
  if (code == 12 && (pair == "=<" || pair == "=>"))
    return {Quote(pair) + " is not an operator: write " + Quote(pair.substr(1) + "="), at};
  if (code == 12) return {Quote(pair) + " is not an operator", at};
  // These branches are reached only for code 13, sorted by the character at the caret.
  if (f.At(at) == '!') return {"\"!\" alone is not an operator: write != to compare, or NOT(...)", at};
  if (f.At(at) == ':') return {"nothing follows \":\": a value is missing", at};
  return {"the statement ends with " + Quote(f.Text(at, at + 1)) + ": a value is missing after it", at};
}

Diagnosis StrayCharacter(const Formula& f, size_t at) {
  const uint32_t c = f.At(at);
  if ((c == '{' || c == '}') && f.Quoted(at)) return {"a quoted text cannot hold { or }", at};
  if (c == '{') return {"this { opens a comment that is never closed with }", at};
  if (c == '}') return {"this } closes no comment", at};
  if (c == ',') return {"a value is missing before this comma", at};
  // Two characters are quoted when a word character follows, so "#A" is shown together. Otherwise
  // only the stray character is quoted.
  return {Quote(f.Text(at, f.WordEnd(at + 1) > at + 1 ? at + 2 : at + 1)) + " is not an operator", at};
}

bool TranslationFails(const std::string& engine, const std::vector<std::pair<std::string, float>>& params) {
  std::vector<std::string> names;
  std::vector<float> values;
  for (const auto& p : params) names.push_back(p.first), values.push_back(p.second);
  IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
  // A parser that cannot be created counts as no translation failure, so the search in
  // FindUntranslatable moves on to longer beginnings.
  if (!parser) return false;
  const bool ok = parser->Compile(engine, names, values);
  ParseErrorInfo info{};
  parser->GetErrorInfo(&info);
  IndexObjCreator::ReleaseIndexParserObj(&parser);
  // Only a failure with code 27 counts. Other codes, such as an unknown name in a short beginning,
  // do not.
  return !ok && info.code == 27;
}

// Where a translation failure (27) lies: the end of the first statement with which the
// beginning of the formula fails to translate (found by halving, since every longer beginning
// fails too); kNone when none does.
size_t FindUntranslatable(const Formula& f, const std::string& engine,
                          const std::vector<std::pair<std::string, float>>& params) {
  std::vector<size_t> ends;
  for (size_t i = 0; i < f.Size(); ++i)
    if (f.At(i) == ';' || f.At(i) == '\n' || i + 1 == f.Size()) ends.push_back(i);
  size_t lo = 0, hi = ends.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    const Char& c = f.Chars()[ends[mid]];
    // The beginning is cut in engine bytes and includes the end character. For example, with ends
    // [e0, e1, e2] and a failure in the second statement, mid=1 fails (hi=1) and mid=0 compiles
    // (lo=1), giving e1.
    if (TranslationFails(engine.substr(0, c.engineByte + c.engineBytes), params))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo < ends.size() ? ends[lo] : kNone;
}

Diagnosis Untranslatable(const Formula& f, const std::string& engine,
                         const std::vector<std::pair<std::string, float>>& params) {
  const size_t at = FindUntranslatable(f, engine, params);
  const char* text =
      "this statement cannot be translated: look for an operator at its end, two operators in a row "
      "or two values without an operator between them";
  if (at == kNone) return {text, kNone};
  size_t first = 0, end = 0;
  f.Statement(at, &first, &end);
  const size_t last = f.SkipSpacesBack(end);
  // The caret goes under the statement's last visible character, where a dangling operator most
  // often is. It falls back to the statement's first character when nothing is visible.
  return {text, last == kNone || last < first ? first : last};
}

Diagnosis NotWritable(const Formula& f, size_t at, const std::string& engineMessage) {
  size_t first = 0, end = 0;
  f.Statement(at, &first, &end);
  const std::string statement = Lower(f.Text(first, end));
  const std::string word = f.Text(at, f.WordEnd(at));
  // A colour or style keyword in a statement with ":=" is taken as styling a hidden variable.
  if (CParserHelper::IsConst(Lower(word)) && statement.find(":=") != std::string::npos)
    return {engineMessage + ": colours and styles apply to outputs (NAME:...), not to hidden variables (NAME:=...)",
            at};
  // Spaces around the word are required, so "AND(" or "ORDER" do not match.
  if (statement.find(" and ") != std::string::npos || statement.find(" or ") != std::string::npos)
    return {engineMessage +
                ": a sign right after AND or OR cannot be written; put the value in parentheses, "
                "e.g. A AND (0-B)",
            at};
  return {engineMessage + ": " + Quote(word) + " cannot stand here", at};
}

std::string Summary(int32_t code) {
  const CompileErrorCode* entry = FindCompileErrorCode(code);
  return entry ? entry->summary : "the formula cannot be compiled";
}

bool UsesWideCheck(int32_t code) {
  for (int32_t c : {10, 11, 12, 13, 14, 15, 21, 22, 23, 27})
    if (c == code) return true;
  return false;
}

Diagnosis Diagnose(const Formula& f, size_t at, const std::string& engine, const std::string& engineMessage,
                   const std::vector<std::pair<std::string, float>>& params, int32_t code,
                   const std::string& paramSyntax) {
  Diagnosis wide{"", kNone};
  if (code == 27) {
    Diagnosis d = Untranslatable(f, engine, params);
    // Full-width punctuation in the failing statement is the more likely cause, so it replaces the
    // general message.
    return d.caret != kNone && FindWide(f, d.caret, &wide) ? wide : d;
  }
  // Code 26 is explained only by its summary, with no caret.
  if (code == 26) return {Summary(code), kNone};
  // The full-width check runs only for the listed codes and only when the caret lies inside the
  // formula.
  if (UsesWideCheck(code) && at < f.Size() && FindWide(f, at, &wide)) return wide;
  const std::string word = f.Text(at, f.WordEnd(at));
  switch (code) {
    case 8: return NotWritable(f, at, engineMessage);
    case 10: return StrayCharacter(f, at);
    case 11: return UnknownName(f, at, paramSyntax);
    case 12:
    case 13: return BadOperator(f, at, code);
    case 14: return {"\":\" and \":=\" must follow the name being defined, at the start of the statement", at};
    case 15: return {"write \"&&\" or \"||\" (or AND, OR); leave a space before a following parenthesis", at};
    case 17:
      // The length is counted in engine bytes, since that is what the engine limits, so GBK
      // Chinese characters count twice.
      return {"the name " + Quote(word) + " is " + std::to_string(f.EngineBytes(at, f.WordEnd(at))) +
                  " bytes long; a name holds at most 32 bytes (a Chinese character takes two)",
              at};
    case 21: return UnclosedOrMisplaced(f, at);
    case 22: return ArgumentCount(f, at);
    case 23: return {"two values without an operator or comma between them", at};
    case 24: return DefinedTwice(f, at);
    case 28: return {engineMessage + ": " + Quote(word) + " is used in its own definition", at};
    default: return {Summary(code), at};
  }
}

}  // namespace

std::string StripByteOrderMark(const std::string& text) {
  // compare with position 0 is valid even for texts shorter than three bytes; it then reports a
  // mismatch.
  return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? text.substr(3) : text;
}

std::string DisplayFormula(const std::string& formula) {
  const std::string text = StripByteOrderMark(formula);
  // Text that is valid UTF-8, which includes pure ASCII, is shown unchanged. Anything else is
  // taken to be GBK.
  return IsValidUtf8(text) ? text : GbkToUtf8(text);
}

void ExplainCompileError(const std::string& engineText, bool engineIsGbk, const std::string& engineMessage,
                         const std::vector<std::pair<std::string, float>>& params, CompileError* error,
                         const std::string& paramSyntax) {
  const Formula f(engineIsGbk ? SplitGbk(engineText) : SplitUtf8(engineText));
  const std::vector<size_t> map = PreparedToEngine(engineText);
  // A negative engine position is clamped to 0. A position past the prepared text maps to the end
  // of the engine text, which CharAtByte turns into Size().
  const size_t position = static_cast<size_t>(std::max(error->position, 0));
  const size_t byte = position < map.size() ? map[position] : engineText.size();
  const Diagnosis d = Diagnose(f, f.CharAtByte(byte), engineText, engineMessage, params, error->code, paramSyntax);
  error->message = d.message;
  error->line = 0;
  error->column = 0;
  if (d.caret == kNone) return;
  size_t lineStart = 0;
  error->line = 1;
  for (size_t i = 0; i < d.caret && i < f.Size(); ++i)
    if (f.At(i) == '\n') ++error->line, lineStart = i + 1;
  error->column = static_cast<int32_t>(d.caret - lineStart) + 1;
}

}  // namespace abacor_host
