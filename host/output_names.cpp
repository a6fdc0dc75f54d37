#include "output_names.h"

#include <cctype>
#include <set>

#include <abacor/abacor.h>

#include "text_encoding.h"

namespace abacor_host {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string Trim(const std::string& s) {
  size_t begin = 0;
  size_t end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

// Comments as the compiler blanks them: from a `{` to the next `}`, every
// byte but CR and LF becomes a space; an unclosed `{` is left as it is.
std::string WithoutComments(std::string text) {
  size_t open = text.find('{');
  while (open != std::string::npos) {
    const size_t close = text.find('}', open);
    if (close == std::string::npos) break;
    for (size_t i = open; i <= close; ++i) {
      if (text[i] != '\r' && text[i] != '\n') text[i] = ' ';
    }
    open = text.find('{', close + 1);
  }
  return text;
}

// Statements as the compiler splits them: a `;` or a line break ends one;
// statements of blanks only are no statements.
std::vector<std::string> Statements(const std::string& text) {
  std::vector<std::string> out;
  std::string current;
  auto finish = [&out, &current]() {
    std::string s = Trim(current);
    if (!s.empty()) out.push_back(std::move(s));
    current.clear();
  };
  for (char c : text) {
    if (c == ';' || c == '\n') {
      finish();
      continue;
    }
    current += c;
  }
  finish();
  return out;
}

// Where the definition sign stands: the first `:` outside quoted text.
size_t DefinitionSign(const std::string& s) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\'') quoted = !quoted;
    if (!quoted && s[i] == ':') return i;
  }
  return std::string::npos;
}

bool IsAssignment(const std::string& s) {
  const size_t sign = DefinitionSign(s);
  return sign != std::string::npos && sign + 1 < s.size() && s[sign + 1] == '=';
}

// The statements that make outputs, in output order: all but assignments.
std::vector<std::string> OutputStatements(const std::string& engineText) {
  std::vector<std::string> out;
  for (std::string& s : Statements(WithoutComments(engineText))) {
    if (!IsAssignment(s)) out.push_back(std::move(s));
  }
  return out;
}

bool SameName(const std::string& written, const std::string& lowered) {
  if (written.size() != lowered.size()) return false;
  for (size_t i = 0; i < written.size(); ++i) {
    if (Lower(written[i]) != lowered[i]) return false;
  }
  return true;
}

// A named output's name as the statement defining it spells it.
std::string NameAsWritten(const std::vector<std::string>& statements, const std::string& lowered) {
  for (const std::string& s : statements) {
    const size_t sign = DefinitionSign(s);
    if (sign == std::string::npos) continue;
    const std::string head = Trim(s.substr(0, sign));
    if (SameName(head, lowered)) return head;
  }
  return lowered;
}

// The expression of an unnamed output: up to its first comma outside
// brackets and quotes (the attributes follow it), blanks folded to one.
std::string ExpressionOf(const std::string& statement) {
  std::string out;
  int32_t depth = 0;
  bool quoted = false;
  for (char c : statement) {
    if (c == '\'') quoted = !quoted;
    if (!quoted && c == '(') ++depth;
    if (!quoted && c == ')') --depth;
    if (!quoted && depth == 0 && c == ',') break;
    if (IsBlank(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
      continue;
    }
    out += c;
  }
  return Trim(out);
}

// The drawing function a statement calls: its first word, in capitals.
std::string FunctionOf(const std::string& statement) {
  std::string out;
  for (char c : statement) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') break;
    out += Upper(c);
  }
  return out;
}

std::string Unique(const std::string& name, std::set<std::string>* used) {
  std::string out = name;
  for (int32_t k = 2; used->count(out) != 0; ++k) out = name + "_" + std::to_string(k);
  used->insert(out);
  return out;
}

std::string UnnamedName(IIndexParser* parser, const std::vector<std::string>& statements, int32_t count, int32_t i) {
  const std::string fallback = "OUT" + std::to_string(i + 1);
  // Without one statement per output the statement of output i is unknown.
  if (statements.size() != static_cast<size_t>(count)) return fallback;
  const std::string& statement = statements[static_cast<size_t>(i)];
  bool drawing = false;
  parser->IsDrawFunctionOutput(i, &drawing);
  const std::string name = drawing ? FunctionOf(statement) : ExpressionOf(statement);
  if (name.empty() || name.size() > kLongestExpressionName) return fallback;
  return name;
}

}  // namespace

std::vector<OutputName> OutputDisplayNames(IIndexParser* parser, const std::string& engineText) {
  std::vector<OutputName> names;
  int32_t count = 0;
  if (parser == nullptr || !parser->GetOutputCount(&count)) return names;
  const std::vector<std::string> statements = OutputStatements(engineText);
  std::set<std::string> used;
  for (int32_t i = 0; i < count; ++i) {
    char lowered[64] = {};
    parser->GetOutputName(i, lowered, sizeof lowered);
    OutputName name;
    name.named = lowered[0] != '\0';
    const std::string gbk = name.named ? NameAsWritten(statements, lowered) : UnnamedName(parser, statements, count, i);
    name.text = Unique(GbkToUtf8(gbk), &used);
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace abacor_host
