// Side-by-side measurement: the sides of a comparison run in turn, so that
// whatever the machine does meanwhile touches all of them alike, and each
// round gives one ratio between any two sides.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

namespace bench {

// One measured value per side and round, in round order: samples[side][round].
using Samples = std::vector<std::vector<double>>;

// Runs `warm_ups` unmeasured rounds, then `rounds` measured ones. A round runs
// every side once; the side that goes first moves on by one each round.
Samples measure_interleaved(int warm_ups, int rounds,
                            const std::vector<std::function<double()>>& sides);

double median(std::vector<double> values);

// The median of numerator[i] / denominator[i], the ratios taken round by round.
double median_ratio(const std::vector<double>& numerator, const std::vector<double>& denominator);

// Wall-clock seconds that `action` takes.
template <class F>
double seconds_of(F&& action) {
  const auto start = std::chrono::steady_clock::now();
  action();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
