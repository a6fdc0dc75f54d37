#pragma once
// One compiled formula and the runs made of it: over whole columns, over many
// instruments on a thread pool (every bar, or the last bar of each), and as a
// live stream.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "column_provider.h"
#include "formula_runner.h"

namespace abacor_py {

using Params = std::vector<std::pair<std::string, float>>;

// What went wrong with one instrument's bars, found before or while
// calculating them.
struct BarProblem {
  enum Kind : int32_t {
    kNone,
    kOutOfOrder,         // a date before the one above it
    kRepeated,           // a date equal to the one above it
    kTooOld,             // the first date is before 1900
    kNeedsDates,         // the formula reads dates and the bars have none
    kCalculationFailed,  // the engine refused the calculation
  };
  int32_t kind = kNone;
  int64_t row = -1;  // the bar that shows it (dates), else -1
};

// The first problem of the dates: one not after the one before, or a first
// date before 1900. Bars without dates have none.
BarProblem CheckDates(const BarColumns& bars);

class CompiledFormula {
 public:
  CompiledFormula(std::string text, Params params);
  CompiledFormula(const CompiledFormula&) = delete;
  CompiledFormula& operator=(const CompiledFormula&) = delete;

  bool Ok() const { return ok_; }
  const abacor_host::CompileError& Error() const { return error_; }
  const std::vector<std::string>& OutputNames() const { return names_; }
  const std::string& Text() const { return text_; }
  const Params& Parameters() const { return params_; }
  // The columns the formula names (a previous close names the close).
  const std::vector<int32_t>& NamedColumns() const { return namedColumns_; }

  // Every output over every bar of each instrument, on `workers` threads:
  // instrument i fills out[o * stride + offsets[i] + k] for output o and its
  // bar k (NaN for no value), or gets its problem.
  void RunMany(const std::vector<BarColumns>& instruments, const std::vector<size_t>& offsets, size_t stride,
               int workers, double* out, std::vector<BarProblem>* problems);
  // Every output at the last bar of each instrument (instruments x outputs).
  void ScreenLast(const std::vector<BarColumns>& instruments, int workers, double* out,
                  std::vector<BarProblem>* problems);
  // A runner of its own, compiled from the same text and parameters.
  std::unique_ptr<abacor_host::FormulaRunner> NewRunner() const;

 private:
  std::unique_ptr<abacor_host::FormulaRunner> Acquire();
  void Give(std::unique_ptr<abacor_host::FormulaRunner> runner);
  // Checks and calculates one instrument; the outputs of bars [first, last]
  // go to out[o * stride + k].
  BarProblem RunOne(abacor_host::FormulaRunner* runner, const BarColumns& bars, int32_t first, double* out,
                    size_t stride);
  // Instrument i with the runner of its thread, on up to `workers` threads.
  template <typename Work>
  void OnPool(size_t instruments, int workers, Work work);

  std::string text_;
  Params params_;
  bool ok_ = false;
  abacor_host::CompileError error_;
  std::vector<std::string> names_;
  std::vector<int32_t> namedColumns_;
  // Compiled runners not in use: a calculator serves one run at a time.
  std::mutex poolLock_;
  std::vector<std::unique_ptr<abacor_host::FormulaRunner>> pool_;
};

// Output i of a calculated and published runner over [first, last] into out;
// drawing outputs show their first argument, as the command line prints them.
void ReadOutput(abacor_host::FormulaRunner* runner, int32_t output, int32_t first, int32_t last, double* out,
                bool* valid);

// A formula kept live on a growing series of bars: bars are appended, or the
// newest one is replaced, and only what changed is calculated again. The
// stream keeps its own copy of the columns the bars came with.
class BarStream {
 public:
  // The stream of the bars; Problem() says why there is none.
  BarStream(const CompiledFormula& formula, const BarColumns& bars);
  const BarProblem& Problem() const { return problem_; }
  int32_t Count() const { return count_; }
  bool Has(int32_t column) const { return !cells_[column].empty(); }
  bool HasDates() const { return !stamps_.empty(); }
  bool Local() const { return local_; }
  const int64_t* Stamps() const { return stamps_.data(); }

  // Appends the bars (the stream's columns, each present) and calculates
  // them; out receives their outputs (outputs x bars). Dates must follow on.
  BarProblem Append(const BarColumns& bars, double* out);
  // Replaces the newest bar with the one bar given; out receives its outputs.
  BarProblem Update(const BarColumns& bar, double* out);
  // Every output over every bar (outputs x bars).
  void ReadAll(double* out);

 private:
  BarColumns Columns() const;
  BarProblem CheckFollowing(const BarColumns& bars, int64_t newest) const;
  void Store(int32_t at, const BarColumns& bars);
  void Grow(int32_t capacity);
  bool Recalculate(int32_t first, int32_t last, bool force);
  void ReadRange(int32_t first, int32_t last, double* out);

  std::unique_ptr<abacor_host::FormulaRunner> runner_;
  BarProblem problem_;
  int32_t outputs_ = 0;
  bool local_ = true;
  int32_t count_ = 0;
  // Each present column holds `capacity` cells, NaN after the bars.
  std::vector<double> cells_[kColumnCount];
  std::vector<int64_t> stamps_;
  ColumnProvider provider_;
};

}  // namespace abacor_py
