#include "runner/report/report_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "runner/base/os_error.hpp"

namespace runner {
namespace {

[[noreturn]] void refuse(const ReportFile& file, int code) {
  throw ReportFileError("cannot create " + file.variable + " \"" + file.path +
                        "\": " + describe_os_error(code));
}

// A created file gets the mode an ordinary creation would give it.
mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The JUnit writer of the file, which puts the document in place as soon as
// it is written: a console blocked after it does not hold it back.
class JunitFileWriter final : public ReportWriter {
 public:
  JunitFileWriter(OutputSink& sink, bool show_output, ReportFiles& files)
      : junit_(sink, show_output, true), files_(files) {}

  void begin_listing() override {}
  void list_entry(const TestEntry&, std::string_view) override {}
  void end_listing(const ListingCounts&) override {}
  void begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override {
    junit_.begin_run(test_count, shuffle_seed);
  }
  void test_started(const TestEntry& entry) override { junit_.test_started(entry); }
  void test_slow(const TestEntry& entry) override { junit_.test_slow(entry); }
  void test_finished(const FinishedTest& finished, const RunTally& tally) override {
    junit_.test_finished(finished, tally);
  }
  bool end_run(const RunTally& tally) override {
    const bool ok = junit_.end_run(tally);
    files_.complete();
    return ok;
  }

 private:
  JunitWriter junit_;
  ReportFiles& files_;
};

}  // namespace

ReportFiles::ReportFiles(const RunOptions& options) {
  const bool report_time = options.timing.has_value();
  if (options.json_file) {
    UniqueFd fd(
        ::open(options.json_file->path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) refuse(*options.json_file, errno);
    auto sink = std::make_unique<FdSink>(fd.get());
    auto writer = std::make_unique<JsonWriter>(*sink, options.show_output, report_time);
    json_ = Report{std::move(fd), std::move(sink), std::move(writer)};
  }
  if (options.junit_file) {
    // Beside its final name, so that the rename stays on one file system.
    const std::filesystem::path path(options.junit_file->path);
    std::string temp = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) refuse(*options.junit_file, errno);
    pending_ = temp;
    junit_path_ = options.junit_file->path;
    ::fchmod(fd.get(), creation_mode());
    auto sink = std::make_unique<FdSink>(fd.get());
    // Always with times, whatever the console shows.
    auto writer = std::make_unique<JunitFileWriter>(*sink, options.show_output, *this);
    junit_ = Report{std::move(fd), std::move(sink), std::move(writer)};
  }
}

ReportFiles::~ReportFiles() {
  abandon();
}

std::vector<ReportWriter*> ReportFiles::writers() {
  std::vector<ReportWriter*> writers;
  if (json_) writers.push_back(json_->writer.get());
  if (junit_) writers.push_back(junit_->writer.get());
  return writers;
}

void ReportFiles::complete() {
  if (!junit_) return;
  const std::lock_guard lock(pending_mutex_);
  junit_->fd.close("close " + pending_);
  if (::rename(pending_.c_str(), junit_path_.c_str()) != 0) {
    throw_os_error(errno, "rename " + pending_ + " to " + junit_path_);
  }
  pending_.clear();
}

void ReportFiles::abandon() noexcept {
  const std::lock_guard lock(pending_mutex_);
  if (!pending_.empty()) ::unlink(pending_.c_str());
  pending_.clear();
}

}  // namespace runner
