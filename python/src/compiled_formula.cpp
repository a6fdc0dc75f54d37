/*
 * Compiles a formula once, records its output names and the bar columns it uses, and keeps a
 * mutex-guarded pool of compiled runners. RunOne checks an instrument's dates, wraps its bars in a
 * ColumnProvider, calculates every bar and copies each output into caller memory. RunMany and
 * ScreenLast spread instruments over threads through OnPool, where each thread borrows one runner
 * for its whole loop. BarStream copies bars into its own columns with spare room and calculates
 * once. Append and Update then recalculate only new or replaced bars, growing the store and
 * starting from scratch when out of room.
 */
#include "compiled_formula.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include <abacor/abacor.h>

namespace abacor_py {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// A parameter as Python code gives it.
constexpr const char* kPythonParam = "params={'NAME': value}";
// Kept in nanoseconds so it compares directly with bar stamps.
constexpr int64_t kFirstStamp = -2208988800LL * 1000000000LL;  // 1900-01-01 00:00

std::vector<int32_t> NamedColumnsOf(IIndexParser* parser) {
  std::vector<int32_t> columns;
  for (int32_t c = 0; c < kColumnCount; ++c) {
    const bool named = parser->IsFieldUsed(kColumnFields[c].fieldId, 0) ||
                       (c == kClose && parser->IsFieldUsed(kPreviousCloseField, 0));
    if (named) columns.push_back(c);
  }
  return columns;
}

}  // namespace

// Every stamp must exceed the one before. The first that does not is reported with its row: stamps
// [10, 20, 20] give {kRepeated, 2}, and [10, 5] give {kOutOfOrder, 1}. Once the order holds, only
// the first stamp needs the lower-bound check. Bars without stamps, or no bars, have no problem.
BarProblem CheckDates(const BarColumns& bars) {
  if (!bars.stamps || bars.count < 1) return {};
  for (int32_t i = 1; i < bars.count; ++i) {
    if (bars.stamps[i] > bars.stamps[i - 1]) continue;
    return {bars.stamps[i] == bars.stamps[i - 1] ? BarProblem::kRepeated : BarProblem::kOutOfOrder, i};
  }
  if (bars.stamps[0] < kFirstStamp) return {BarProblem::kTooOld, 0};
  return {};
}

// `out` and `valid` need last - first + 1 slots. The bulk read is tried first, and cells it marks
// invalid become NaN. If the bulk read fails, each bar's first argument value is read instead,
// with NaN where that read fails.
void ReadOutput(abacor_host::FormulaRunner* runner, int32_t output, int32_t first, int32_t last, double* out,
                bool* valid) {
  const size_t n = static_cast<size_t>(last - first + 1);
  IIndexCalculator* calc = runner->Calculator();
  if (calc->GetOutputValues(output, first, last, out, valid)) {
    for (size_t k = 0; k < n; ++k)
      if (!valid[k]) out[k] = kNaN;
    return;
  }
  for (size_t k = 0; k < n; ++k) {
    double v = 0;
    out[k] = calc->GetOutputArgValue(output, 0, first + static_cast<int32_t>(k), &v) ? v : kNaN;
  }
}

// This first runner goes into the pool, so the first Acquire reuses it instead of compiling again.
// When compiling fails, ok_ is false, error_ holds the reason and the pool stays empty.
CompiledFormula::CompiledFormula(std::string text, Params params) : text_(std::move(text)), params_(std::move(params)) {
  auto runner = std::make_unique<abacor_host::FormulaRunner>();
  ok_ = runner->Compile(text_, params_, &error_, kPythonParam);
  if (!ok_) return;
  for (const abacor_host::OutputName& name : runner->OutputNames()) names_.push_back(name.text);
  namedColumns_ = NamedColumnsOf(runner->Parser());
  pool_.push_back(std::move(runner));
}

std::unique_ptr<abacor_host::FormulaRunner> CompiledFormula::NewRunner() const {
  auto runner = std::make_unique<abacor_host::FormulaRunner>();
  abacor_host::CompileError error;
  // Each further runner compiles the same text and params, and its error is discarded. It returns
  // null whenever the first compile failed.
  if (!ok_ || !runner->Compile(text_, params_, &error)) return nullptr;
  return runner;
}

std::unique_ptr<abacor_host::FormulaRunner> CompiledFormula::Acquire() {
  {
    std::lock_guard<std::mutex> lock(poolLock_);
    if (!pool_.empty()) {
      auto runner = std::move(pool_.back());
      pool_.pop_back();
      return runner;
    }
  }
  // Compiling happens outside the lock, so other threads can still take and return runners
  // meanwhile.
  return NewRunner();
}

void CompiledFormula::Give(std::unique_ptr<abacor_host::FormulaRunner> runner) {
  // A null runner, from a failed compile, is dropped, so the pool only ever holds compiled
  // runners.
  if (!runner) return;
  std::lock_guard<std::mutex> lock(poolLock_);
  pool_.push_back(std::move(runner));
}

// Output i's values for bars first..last go to out + i * stride. On any problem, `out` is left
// untouched. Dates are checked before the runner, so a date problem is reported even when no
// runner exists. The provider gets no spare capacity.
BarProblem CompiledFormula::RunOne(abacor_host::FormulaRunner* runner, const BarColumns& bars, int32_t first,
                                   double* out, size_t stride) {
  BarProblem problem = CheckDates(bars);
  if (problem.kind != BarProblem::kNone) return problem;
  if (!runner || bars.count < 1) return {BarProblem::kCalculationFailed, -1};
  ColumnProvider provider;
  provider.Reset(bars, bars.count);
  const int32_t last = bars.count - 1;
  if (!runner->Calculate(&provider, 0, last)) return {BarProblem::kCalculationFailed, -1};
  // This is checked after calculating: a formula that wanted dates the bars lack yields
  // kNeedsDates instead of results.
  if (provider.AskedForDates()) return {BarProblem::kNeedsDates, -1};
  std::unique_ptr<bool[]> valid(new bool[static_cast<size_t>(last - first + 1)]);
  for (size_t i = 0; i < names_.size(); ++i)
    ReadOutput(runner, static_cast<int32_t>(i), first, last, out + i * stride, valid.get());
  return {};
}

// A shared atomic counter hands out instrument indices, and each index goes to exactly one thread.
// The caller is one of the threads: workers 8 with 3 instruments gives 3 threads, two spawned plus
// the caller. With 0 instruments the caller alone runs, takes a runner and gives it back unused.
template <typename Work>
void CompiledFormula::OnPool(size_t instruments, int workers, Work work) {
  std::atomic<size_t> next{0};
  auto drain = [&]() {
    auto runner = Acquire();
    for (size_t i = next++; i < instruments; i = next++) work(runner.get(), i);
    Give(std::move(runner));
  };
  const size_t threads = std::min<size_t>(static_cast<size_t>(std::max(workers, 1)), instruments);
  std::vector<std::thread> pool;
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(drain);
  drain();
  for (auto& t : pool) t.join();
}

// Instrument i's output j starts at out + offsets[i] + j * stride, covering all its bars from 0.
void CompiledFormula::RunMany(const std::vector<BarColumns>& instruments, const std::vector<size_t>& offsets,
                              size_t stride, int workers, double* out, std::vector<BarProblem>* problems) {
  problems->assign(instruments.size(), BarProblem());
  OnPool(instruments.size(), workers, [&](abacor_host::FormulaRunner* runner, size_t i) {
    (*problems)[i] = RunOne(runner, instruments[i], 0, out + offsets[i], stride);
  });
}

// `out` is instruments × outputs, one row per instrument. Starting at the newest bar with stride 1
// puts that bar's outputs side by side. The max keeps `first` at 0 for an instrument with no bars,
// which RunOne reports as kCalculationFailed.
void CompiledFormula::ScreenLast(const std::vector<BarColumns>& instruments, int workers, double* out,
                                 std::vector<BarProblem>* problems) {
  const size_t k = names_.size();
  problems->assign(instruments.size(), BarProblem());
  std::fill(out, out + instruments.size() * k, kNaN);
  OnPool(instruments.size(), workers, [&](abacor_host::FormulaRunner* runner, size_t i) {
    const BarColumns& bars = instruments[i];
    (*problems)[i] = RunOne(runner, bars, std::max(bars.count - 1, 0), out + i * k, 1);
    // A row with a problem is NaN throughout.
    if ((*problems)[i].kind != BarProblem::kNone) std::fill(out + i * k, out + (i + 1) * k, kNaN);
  });
}

// Capacity is max(2 * count, count + 256): 100 bars give 356 slots, 1000 give 2000. Columns the
// bars lack stay empty and read as null. Any problem drops the runner, so every later Append or
// Update returns kCalculationFailed.
BarStream::BarStream(const CompiledFormula& formula, const BarColumns& bars)
    : runner_(formula.NewRunner()), outputs_(static_cast<int32_t>(formula.OutputNames().size())), local_(bars.local) {
  // Room to append: the calculator's store is sized once per provider reset.
  const int32_t capacity = static_cast<int32_t>(std::max<int64_t>(2 * int64_t{bars.count}, bars.count + 256));
  for (int32_t c = 0; c < kColumnCount; ++c)
    if (bars.cells[c]) cells_[c].assign(static_cast<size_t>(capacity), kNaN);
  if (bars.stamps) stamps_.assign(static_cast<size_t>(capacity), 0);
  Store(0, bars);
  count_ = bars.count;
  provider_.Reset(Columns(), capacity);
  problem_ = CheckDates(bars);
  if (problem_.kind == BarProblem::kNone && (!runner_ || !runner_->Calculate(&provider_, 0, count_ - 1)))
    problem_ = {BarProblem::kCalculationFailed, -1};
  if (problem_.kind == BarProblem::kNone && provider_.AskedForDates()) problem_ = {BarProblem::kNeedsDates, -1};
  if (problem_.kind != BarProblem::kNone) runner_.reset();
}

BarColumns BarStream::Columns() const {
  BarColumns c;
  for (int32_t k = 0; k < kColumnCount; ++k) c.cells[k] = cells_[k].empty() ? nullptr : cells_[k].data();
  c.stamps = stamps_.empty() ? nullptr : stamps_.data();
  c.local = local_;
  c.count = count_;
  // Readable spans the whole store, so the provider sizes its previous-close column once per
  // reset.
  c.readable = provider_.Capacity();
  return c;
}

// Bars from `at` on take the given bars' values.
void BarStream::Store(int32_t at, const BarColumns& bars) {
  // Columns the stream lacks are skipped. Callers size the store so that at + count fits its
  // capacity.
  const size_t n = static_cast<size_t>(bars.count);
  for (int32_t c = 0; c < kColumnCount; ++c)
    if (!cells_[c].empty()) std::copy(bars.cells[c], bars.cells[c] + n, cells_[c].begin() + at);
  if (!stamps_.empty()) std::copy(bars.stamps, bars.stamps + n, stamps_.begin() + at);
}

// Moves the bars into columns of a larger capacity; the calculator starts afresh.
void BarStream::Grow(int32_t capacity) {
  // Bars already stored keep their values. New slots are NaN and new stamps 0, and Reset discards
  // the provider's converted times and previous-close column.
  for (auto& column : cells_)
    if (!column.empty()) column.resize(static_cast<size_t>(capacity), kNaN);
  if (!stamps_.empty()) stamps_.resize(static_cast<size_t>(capacity), 0);
  provider_.Reset(Columns(), capacity);
}

// Bars after `newest` (the stream's newest date; none when the stream is
// empty) must follow on in order.
BarProblem BarStream::CheckFollowing(const BarColumns& bars, int64_t newest) const {
  // A stream without dates accepts bars in any order. `newest` at the int64 minimum means no bar
  // comes before them.
  if (stamps_.empty()) return {};
  BarProblem problem = CheckDates(bars);
  if (problem.kind != BarProblem::kNone) return problem;
  if (newest == std::numeric_limits<int64_t>::min() || bars.stamps[0] > newest) return {};
  return {bars.stamps[0] == newest ? BarProblem::kRepeated : BarProblem::kOutOfOrder, 0};
}

// Calculates [first, last] again (forced for a replaced bar) and publishes it.
// A formula that asks to be recalculated whole (ZIG, BACKSET ...) gets every bar.
bool BarStream::Recalculate(int32_t first, int32_t last, bool force) {
  IIndexCalculator* calc = runner_->Calculator();
  bool whole = false;
  // When GetRecalcAll reports true, every bar from 0 is forced again and `first` is ignored.
  if (runner_->Parser()->GetRecalcAll(&whole) && whole) return calc->Calculate(0, last, true) && calc->PublishResults();
  return calc->Calculate(first, last, force) && calc->PublishResults();
}

void BarStream::ReadRange(int32_t first, int32_t last, double* out) {
  const size_t n = static_cast<size_t>(last - first + 1);
  std::unique_ptr<bool[]> valid(new bool[n]);
  for (int32_t i = 0; i < outputs_; ++i) ReadOutput(runner_.get(), i, first, last, out + i * n, valid.get());
}

BarProblem BarStream::Append(const BarColumns& bars, double* out) {
  if (!runner_) return {BarProblem::kCalculationFailed, -1};
  if (bars.count < 1) return {};
  // The int64 minimum stands for no earlier stamp, when the stream has no dates or no bars.
  const int64_t newest = count_ > 0 && !stamps_.empty() ? stamps_[count_ - 1] : std::numeric_limits<int64_t>::min();
  BarProblem problem = CheckFollowing(bars, newest);
  if (problem.kind != BarProblem::kNone) return problem;
  const int32_t first = count_;
  const int32_t last = count_ + bars.count - 1;
  // Capacity 356 with 350 bars and 10 appended gives last 359, so the store grows to 720, capped
  // at half the int32 maximum.
  const bool grow = last >= provider_.Capacity();
  if (grow) {
    // Out of room: twice what is needed, calculated from scratch once.
    Grow(static_cast<int32_t>(std::min<int64_t>(2 * (int64_t{last} + 1), std::numeric_limits<int32_t>::max() / 2)));
  }
  Store(first, bars);
  count_ = last + 1;
  // Without Repoint after Store, the provider would not see the new count. Before that, Grow has
  // already reset it, so a grown store is calculated from bar 0.
  provider_.Repoint(Columns());
  const bool ok = grow ? runner_->Calculate(&provider_, 0, last) : Recalculate(first, last, false);
  if (!ok) return {BarProblem::kCalculationFailed, -1};
  // `out` holds outputs × appended bars, output by output.
  ReadRange(first, last, out);
  return {};
}

// Replaces the newest bar with exactly one bar, whose stamp must follow the bar before the newest.
// The newest time is forgotten so it is converted again. Only that bar is recalculated, forced
// because its inputs changed.
BarProblem BarStream::Update(const BarColumns& bar, double* out) {
  if (!runner_ || count_ < 1 || bar.count != 1) return {BarProblem::kCalculationFailed, -1};
  const int64_t before = count_ > 1 && !stamps_.empty() ? stamps_[count_ - 2] : std::numeric_limits<int64_t>::min();
  BarProblem problem = CheckFollowing(bar, before);
  if (problem.kind != BarProblem::kNone) return problem;
  Store(count_ - 1, bar);
  provider_.ForgetNewestTime();
  if (!Recalculate(count_ - 1, count_ - 1, true)) return {BarProblem::kCalculationFailed, -1};
  ReadRange(count_ - 1, count_ - 1, out);
  return {};
}

// `out` needs outputs × count_ slots, output by output.
void BarStream::ReadAll(double* out) { ReadRange(0, count_ - 1, out); }

}  // namespace abacor_py
