// The C++ side of bench/python: one formula over bars read from raw float64
// columns (open, high, low, close, volume, n each), as an embedding C++ host
// that keeps its bars in arrays does it: compiled once, then per run the
// columns handed over through the bulk provider, every bar calculated and
// published, every output read. Prints the median process CPU seconds of one
// run (each repetition times `inner` runs).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <abacor/abacor.h>

namespace {

class ColumnsProvider : public IIndexDataProvider, public IIndexBulkDataProvider {
 public:
  explicit ColumnsProvider(std::vector<std::vector<double>> columns) : c_(std::move(columns)) {}
  int32_t Count() const { return static_cast<int32_t>(c_[3].size()); }
  bool GetBarCount(int32_t* count) override { return *count = Count(), true; }
  bool GetTotalBarCount(int32_t* count) override { return *count = Count(), true; }
  bool GetFieldValue(int32_t fieldId, int32_t bar, double* value) override {
    const double* column = Column(fieldId);
    if (bar < 0 || bar >= Count() || !column) return false;
    *value = column[bar];
    return true;
  }
  const double* GetFieldColumn(int32_t fieldId, int32_t count) override {
    return count <= Count() ? Column(fieldId) : nullptr;
  }
  bool GetScalarValue(int32_t, double*) override { return false; }
  bool GetAnchorBar(int32_t bar, int32_t, int32_t* anchor) override { return *anchor = bar, true; }
  bool GetPeriod(int32_t*, int32_t*) override { return true; }
  bool GetBarTime(int32_t, int64_t*) override { return false; }
  bool GetBarIndexByTime(int64_t, int32_t*) override { return false; }
  bool GetTimeOfDate(int64_t, int64_t*) override { return false; }

 private:
  // Field ids 1 high, 2 open, 3 low, 4 close, 6 volume; the file's order is o, h, l, c, v.
  const double* Column(int32_t fieldId) const {
    switch (fieldId) {
      case 1: return c_[1].data();
      case 2: return c_[0].data();
      case 3: return c_[2].data();
      case 4: return c_[3].data();
      case 6: return c_[4].data();
      default: return nullptr;
    }
  }
  std::vector<std::vector<double>> c_;
};

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One run over every bar; false when the calculation fails.
bool RunOnce(IIndexParser* parser, IIndexCalculator* calc, ColumnsProvider* bars, std::vector<double>* values,
             bool* valid) {
  const int32_t n = bars->Count();
  if (!calc->SetDataProvider(bars) || !calc->Calculate(0, n - 1, false) || !calc->PublishResults()) return false;
  int32_t outputs = 0;
  parser->GetOutputCount(&outputs);
  for (int32_t i = 0; i < outputs; ++i) calc->GetOutputValues(i, 0, n - 1, values->data() + i * size_t(n), valid);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: %s COLUMNS_FILE BARS FORMULA REPS [INNER]\n", argv[0]);
    return 2;
  }
  const size_t n = std::strtoul(argv[2], nullptr, 10);
  const int reps = std::max(std::atoi(argv[4]), 1);
  const int inner = argc == 6 ? std::max(std::atoi(argv[5]), 1) : 1;
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<std::vector<double>> columns(5, std::vector<double>(n));
  for (auto& c : columns) in.read(reinterpret_cast<char*>(c.data()), static_cast<std::streamsize>(n * sizeof(double)));
  if (!in || n == 0) {
    std::fprintf(stderr, "cannot read %zu bars from %s\n", n, argv[1]);
    return 2;
  }
  ColumnsProvider bars(std::move(columns));
  IIndexParser* parser = IndexObjCreator::CreateIndexParserObj();
  IIndexCalculator* calc = IndexObjCreator::CreateIndexCalculatorObj();
  int32_t outputs = 0;
  if (!parser->Compile(argv[3], {}, {}) || !calc->SetIndexParser(parser) || !parser->GetOutputCount(&outputs)) {
    std::fprintf(stderr, "the formula does not compile\n");
    return 1;
  }
  std::vector<double> values(n * static_cast<size_t>(std::max(outputs, 1)));
  std::unique_ptr<bool[]> valid(new bool[n]);
  std::vector<double> times;
  bool ok = true;
  for (int rep = 0; rep < reps && ok; ++rep) {
    const double start = CpuSeconds();
    for (int k = 0; k < inner && ok; ++k) ok = RunOnce(parser, calc, &bars, &values, valid.get());
    times.push_back((CpuSeconds() - start) / inner);
  }
  IndexObjCreator::ReleaseIndexCalculatorObj(&calc);
  IndexObjCreator::ReleaseIndexParserObj(&parser);
  if (!ok) {
    std::fprintf(stderr, "the calculation failed\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  std::printf("%.9f\n", times[times.size() / 2]);
  return 0;
}
