#pragma once
// Where a pane sits on the page and how chart coordinates (bar, price) map to pixels.
#include <cmath>
#include <cstdint>
#include <string>

namespace abacor_host {

// A step of 1, 2 or 5 times a power of ten that gives about `count` ticks over span.
double NiceStep(double span, int count);
// An axis label of v with as many decimals as the step needs.
std::string FormatTick(double v, double step);

struct PlotRect {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

// A linear mapping: bar b sits at the centre of its slot; prices grow upwards, evenly or,
// on a log scale, by equal ratios.
class PaneGeometry {
 public:
  PaneGeometry() = default;
  // A 5% margin is added above and below the values unless `exact`.
  PaneGeometry(const PlotRect& plot, int32_t firstBar, int32_t lastBar, double minValue, double maxValue,
               bool exact = false);
  // Switches to a log scale over the same values (the margin taken in ratios); false, and the
  // scale stays even, unless every value is positive.
  bool SetLogScale(bool log);

  double BarToX(double bar) const { return plot_.left + (bar - firstBar_ + 0.5) * barWidth_; }
  double XToBar(double x) const { return (x - plot_.left) / barWidth_ - 0.5 + firstBar_; }
  // On a log scale a value that is not positive has no row (NaN).
  double ValueToY(double v) const {
    if (!log_) return plot_.top + (maxValue_ - v) / (maxValue_ - minValue_) * plot_.height;
    return plot_.top + (logMax_ - std::log10(v)) / (logMax_ - logMin_) * plot_.height;
  }
  double YToValue(double y) const {
    if (!log_) return maxValue_ - (y - plot_.top) / plot_.height * (maxValue_ - minValue_);
    return std::pow(10.0, logMax_ - (y - plot_.top) / plot_.height * (logMax_ - logMin_));
  }
  bool LogScale() const { return log_; }
  double BarWidth() const { return barWidth_; }
  const PlotRect& Plot() const { return plot_; }
  int32_t FirstBar() const { return firstBar_; }
  int32_t LastBar() const { return lastBar_; }
  double MinValue() const { return minValue_; }
  double MaxValue() const { return maxValue_; }

 private:
  PlotRect plot_;
  int32_t firstBar_ = 0, lastBar_ = 0;
  double minValue_ = 0, maxValue_ = 1;
  double barWidth_ = 1;
  double rawMin_ = 0, rawMax_ = 1;  // the values before the margin
  bool exact_ = false;
  bool log_ = false;
  double logMin_ = 0, logMax_ = 1;  // log10 of the bounds on a log scale
};

}  // namespace abacor_host
