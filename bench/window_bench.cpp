// The window aggregates one by one: a whole calculation of one formula over
// random-walk bars, bar by bar and column by column, at a short, a usual and
// a long period; and a tick on the newest bar. Compare revisions by
// instruction counts (callgrind) with --benchmark_filter on one case.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "formula/eval/index_calculator.h"

namespace {

using bench::ColumnWalkProvider;

constexpr int32_t kBars = 20000;

const char* const kFormulas[] = {
    "X:SUM(C,{n});",    "X:MA(C,{n});",      "X:WMA(C,{n});",      "X:MULAR(C/REF(C,1),{n});", "X:SMMA(C,{n});",
    "X:STD(C,{n});",    "X:STDP(C,{n});",    "X:VAR(C,{n});",      "X:VARP(C,{n});",           "X:DEVSQ(C,{n});",
    "X:AVEDEV(C,{n});", "X:COVAR(C,O,{n});", "X:RELATE(C,O,{n});", "X:VOLAT(C,{n});",
};
constexpr int32_t kFormulaCount = static_cast<int32_t>(sizeof(kFormulas) / sizeof(kFormulas[0]));

std::string WithPeriod(const char* text, int64_t n) {
  std::string s = text;
  const size_t at = s.find("{n}");
  return s.replace(at, 3, std::to_string(n));
}

// range(0): formula, range(1): period, range(2): 1 for column by column.
void BM_WindowBulk(benchmark::State& state) {
  const std::string text = WithPeriod(kFormulas[state.range(0)], state.range(1));
  state.SetLabel(text + (state.range(2) != 0 ? " columns" : " bars"));
  ColumnWalkProvider provider(kBars, kBars);
  bench::Engine e;
  if (!e.Setup(text, &provider)) {
    state.SkipWithError("compile failed");
    return;
  }
  static_cast<CIndexCalculator*>(e.calc)->SetColumnExecutor(state.range(2) != 0);
  for (auto _ : state) {
    bool ok = e.calc->Calculate(0, kBars - 1, true);
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_WindowBulk)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kFormulaCount - 1, 1), {5, 20, 100}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The newest bar recalculated, as on every quote.
void BM_WindowTick(benchmark::State& state) {
  const std::string text = WithPeriod(kFormulas[state.range(0)], 20);
  state.SetLabel(text);
  ColumnWalkProvider provider(kBars, kBars);
  bench::Engine e;
  if (!e.Setup(text, &provider) || !e.calc->Calculate(0, kBars - 1, false)) {
    state.SkipWithError("setup failed");
    return;
  }
  double factor = 1.0001;
  for (auto _ : state) {
    provider.Tick(factor);
    factor = 2.0 - factor;
    bool ok = e.calc->Calculate(kBars - 1, kBars - 1, true);
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_WindowTick)->DenseRange(0, kFormulaCount - 1, 1)->Unit(benchmark::kMicrosecond);

}  // namespace
