/*
 * Runs the sides in rotating order and reduces their times to medians; sample i of every side
 * comes from round i, so ratios can pair by index.
 */
#include "bench/sampling.hpp"

#include <algorithm>
#include <stdexcept>

namespace bench {

Samples measure_interleaved(int warm_ups, int rounds,
                            const std::vector<std::function<double()>>& sides) {
  for (int i = 0; i < warm_ups; ++i) {
    for (const auto& side : sides) side();
  }
  Samples samples(sides.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < sides.size(); ++k) {
      // With three sides, round 1 runs 1, 2, 0; storing by side, not by turn, keeps each side's
      // samples together.
      const std::size_t side = (static_cast<std::size_t>(round) + k) % sides.size();
      samples[side].push_back(sides[side]());
    }
  }
  return samples;
}

double median(std::vector<double> values) {
  if (values.empty()) throw std::invalid_argument("median of no values");
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (values.size() % 2 == 1) return *middle;
  // For 4, 1, 3, 2 the upper middle is 3; nth_element leaves 1 and 2 before it, so their maximum,
  // 2, gives 2.5.
  return (*std::max_element(values.begin(), middle) + *middle) / 2;
}

double median_ratio(const std::vector<double>& numerator, const std::vector<double>& denominator) {
  if (numerator.size() != denominator.size()) throw std::invalid_argument("unpaired samples");
  std::vector<double> ratios;
  for (std::size_t i = 0; i < numerator.size(); ++i)
    ratios.push_back(numerator[i] / denominator[i]);
  return median(std::move(ratios));
}

}  // namespace bench
