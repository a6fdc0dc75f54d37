/*
 * Owns one parser and one calculator made by IndexObjCreator and drives them in order. Compile
 * converts a formula to the engine's text, and on success records the output names and binds the
 * parser to the calculator. Calculate attaches a provider, runs a range and publishes results,
 * which ReadOutputs then copies output by output, pairing each with the recorded name of the same
 * index. Free helpers read a formula argument and render a compile error with a caret under its
 * column.
 */
#include "formula_runner.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include <abacor/abacor.h>

#include "compile_explainer.h"
#include "text_encoding.h"

namespace abacor_host {

FormulaRunner::FormulaRunner()
    : parser_(IndexObjCreator::CreateIndexParserObj()), calculator_(IndexObjCreator::CreateIndexCalculatorObj()) {}

FormulaRunner::~FormulaRunner() {
  // The calculator is released before the parser it was bound to.
  IndexObjCreator::ReleaseIndexCalculatorObj(&calculator_);
  IndexObjCreator::ReleaseIndexParserObj(&parser_);
}

bool FormulaRunner::Compile(const std::string& text, const std::vector<std::pair<std::string, float>>& params,
                            CompileError* error, const std::string& paramSyntax) {
  if (!parser_ || !calculator_) return false;
  std::vector<std::string> names;
  std::vector<float> values;
  for (const auto& p : params) {
    names.push_back(p.first);
    values.push_back(p.second);
  }
  // The byte-order mark is stripped and the text converted to GBK, the text the engine compiles
  // and reports positions in.
  const std::string body = StripByteOrderMark(text);
  const std::string engineText = Utf8ToGbk(body);
  // Names are cleared first, so a failed compile leaves none from the previous formula.
  names_.clear();
  if (parser_->Compile(engineText, names, values)) {
    names_ = OutputDisplayNames(parser_, engineText);
    return calculator_->SetIndexParser(parser_);
  }
  ParseErrorInfo info{};
  parser_->GetErrorInfo(&info);
  if (error) {
    error->code = info.code;
    error->position = info.position;
    error->line = info.line;
    error->column = info.column;
    // The text counts as GBK when conversion changed it or it is not valid UTF-8. Plain ASCII
    // passes unchanged and counts as UTF-8.
    const bool gbk = engineText != body || !IsValidUtf8(body);
    ExplainCompileError(engineText, gbk, GbkToUtf8(info.text), params, error, paramSyntax);
  }
  return false;
}

bool FormulaRunner::Calculate(IIndexDataProvider* provider, int32_t first, int32_t last) {
  if (!calculator_ || !calculator_->SetDataProvider(provider)) return false;
  if (!calculator_->Calculate(first, last, false)) return false;
  return calculator_->PublishResults();
}

std::vector<OutputSeries> FormulaRunner::ReadOutputs(int32_t first, int32_t last) const {
  std::vector<OutputSeries> outputs;
  int32_t count = 0;
  // No outputs are returned when the parser is missing, its count fails or the range is empty. n
  // counts both ends: first 10 and last 19 give 10 values.
  if (!parser_ || !parser_->GetOutputCount(&count) || last < first) return outputs;
  const size_t n = static_cast<size_t>(last - first + 1);
  // One validity buffer is shared by every output of the range.
  std::unique_ptr<bool[]> valid(new bool[n]);
  for (int32_t i = 0; i < count; ++i) {
    OutputSeries out;
    if (static_cast<size_t>(i) < names_.size()) {
      out.name = names_[static_cast<size_t>(i)].text;
      out.named = names_[static_cast<size_t>(i)].named;
    }
    parser_->GetOutputDrawType(i, &out.drawType);
    parser_->IsDrawFunctionOutput(i, &out.drawFunction);
    out.values.assign(n, std::numeric_limits<double>::quiet_NaN());
    if (calculator_->GetOutputValues(i, first, last, out.values.data(), valid.get())) {
      for (size_t k = 0; k < n; ++k)
        if (!valid[k]) out.values[k] = std::numeric_limits<double>::quiet_NaN();
    } else {
      // Drawing outputs have no line of their own: show their first argument.
      for (size_t k = 0; k < n; ++k) {
        double v = 0;
        // Bars whose first argument cannot be read stay NaN.
        if (calculator_->GetOutputArgValue(i, 0, first + static_cast<int32_t>(k), &v)) out.values[k] = v;
      }
    }
    outputs.push_back(std::move(out));
  }
  return outputs;
}

bool ReadFormulaArgument(const std::string& arg, std::string* text, std::string* error) {
  // An argument that does not start with '@' is the formula itself, and an empty one is returned
  // as empty text.
  if (arg.empty() || arg[0] != '@') {
    *text = arg;
    return true;
  }
  std::ifstream in(arg.substr(1), std::ios::binary);
  if (!in) {
    *error = arg.substr(1) + ": cannot open the formula file";
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return true;
}

std::string DescribeCompileError(const std::string& formula, const CompileError& error) {
  std::ostringstream out;
  out << "error " << error.code;
  if (error.line > 0) out << " at line " << error.line << ", column " << error.column;
  if (!error.message.empty()) out << ": " << error.message;
  out << "\n";
  if (error.line <= 0 || error.column <= 0) return out.str();
  // The failing line as written, with a caret under the column (wide characters take two cells).
  const std::string text = DisplayFormula(formula);
  size_t lineStart = 0;
  // Skips error.line - 1 line breaks. A line number past the end leaves lineStart at npos, and
  // only the header is printed.
  for (int32_t l = 1; l < error.line && lineStart != std::string::npos; ++l) {
    lineStart = text.find('\n', lineStart);
    if (lineStart != std::string::npos) ++lineStart;
  }
  if (lineStart == std::string::npos) return out.str();
  const size_t lineEnd = text.find('\n', lineStart);
  std::string line = text.substr(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  size_t cells = 0;
  int32_t column = 1;
  uint32_t cp = 0;
  size_t n = 1;
  // Walks characters, not bytes, up to the error column, summing display cells. A tab counts as
  // one cell, and an undecodable byte as one '?' character.
  for (size_t i = 0; i < line.size() && column < error.column; i += n, ++column) {
    if (!DecodeUtf8(line, i, &cp, &n)) cp = '?', n = 1;
    cells += cp == '\t' ? 1 : DisplayWidth(cp);
  }
  out << "  " << line << "\n  " << std::string(cells, ' ') << "^\n";
  return out.str();
}

}  // namespace abacor_host
