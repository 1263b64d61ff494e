/*
 * Passes a run's events to another writer, or queues them as closures once told to hold. Each
 * event method asks holding() first, and end_run replays the queue in arrival order.
 */
#include "runner/report/holding_writer.hpp"

namespace runner {

bool HoldingWriter::holding() {
  // Once yes, `hold_` is not asked again, so no later event can overtake a queued one.
  if (!holding_) holding_ = hold_();
  return holding_;
}

void HoldingWriter::begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) {
  if (!holding()) return writer_.begin_run(test_count, shuffle_seed);
  held_.push_back([=, this](const RunTally&) { writer_.begin_run(test_count, shuffle_seed); });
}

void HoldingWriter::test_started(const TestEntry& entry) {
  if (!holding()) return writer_.test_started(entry);
  held_.push_back([entry, this](const RunTally&) { writer_.test_started(entry); });
}

void HoldingWriter::test_slow(const TestEntry& entry, Duration interval) {
  if (!holding()) return writer_.test_slow(entry, interval);
  held_.push_back([=, this](const RunTally&) { writer_.test_slow(entry, interval); });
}

void HoldingWriter::test_finished(const FinishedTest& finished, const RunTally& tally) {
  if (!holding()) return writer_.test_finished(finished, tally);
  // Copies the finished test, since the caller's reference may not last until the replay.
  held_.push_back(
      [finished, this](const RunTally& end_tally) { writer_.test_finished(finished, end_tally); });
}

bool HoldingWriter::end_run(const RunTally& tally) {
  for (const auto& event : held_) event(tally);
  held_.clear();
  return writer_.end_run(tally);
}

}  // namespace runner
