#include "runner/report/report_files.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>
#include <system_error>

#include "runner/base/os_error.hpp"
#include "runner/base/output_sink.hpp"
#include "runner/report/json.hpp"
#include "runner/report/junit.hpp"
#include "runner/report/report_lock.hpp"
#include "runner/report/temporary_files.hpp"

namespace runner {
namespace {

// A created file gets the mode an ordinary creation would give it.
mode_t creation_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

constexpr std::size_t kRandomLetters = 6;

// ".{name}.XXXXXX" with random letters, the name cut so that the whole fits
// NAME_MAX.
std::string temporary_name(const std::string& name) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[kRandomLetters] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // Any letters do: the creation is exclusive and simply tries again.
    const auto seed = static_cast<unsigned>(::getpid()) ^ static_cast<unsigned>(::clock());
    for (std::size_t i = 0; i < sizeof random; ++i)
      random[i] = static_cast<unsigned char>(seed >> i);
  }
  std::string temporary = "." + name.substr(0, NAME_MAX - 2 - kRandomLetters) + ".";
  for (const unsigned char byte : random) temporary += kLetters[byte % (sizeof kLetters - 1)];
  return temporary;
}

// A new hidden file beside the target, recorded for removal at any stop.
std::pair<UniqueFd, std::string> create_temporary(const ReportTarget& target) {
  const int directory = target.file.directory.get();
  for (;;) {
    std::string name = temporary_name(target.file.name);
    int error = ECANCELED;  // unless it is tried
    UniqueFd fd = create_temporary_file(directory, name, [&] {
      UniqueFd created(
          ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
      if (!created) error = errno;
      return created;
    });
    if (!fd) {
      if (error == EEXIST) continue;
      refuse_report_file(target.variable, target.path, error);
    }
    // The mode of the file it replaces, else that of a new file.
    if (::fchmod(fd.get(), target.replaced_mode.value_or(creation_mode())) != 0) {
      const int error = errno;
      remove_temporary_file(directory, name);
      refuse_report_file(target.variable, target.path, error);
    }
    return {std::move(fd), std::move(name)};
  }
}

}  // namespace

// One report file and its writer: guards the writer's calls, and finishes the
// file at the end of the run (renames the document, closes the stream).
class ReportFiles::FileReport final : public ReportWriter {
 public:
  enum class Format { Junit, Json };

  FileReport(ReportTarget target, Format format) : target_(std::move(target)), format_(format) {}

  ReportTarget& target() { return target_; }
  bool owned() const { return target_.kind == TargetKind::Owned; }

  void claim(std::optional<ReportLock> lock) { lock_ = std::move(lock); }
  void open_unowned() { fd_ = open_unowned_target(target_); }

  // Creates the file the run owns: the document under a temporary name, the
  // stream in place (emptied).
  void create_owned() {
    if (format_ == Format::Junit) {
      std::tie(fd_, temporary_) = create_temporary(target_);
      return;
    }
    fd_.reset(::openat(target_.file.directory.get(), target_.file.name.c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd_) refuse_report_file(target_.variable, target_.path, errno);
  }

  void make_writer(const RunOptions& options) {
    sink_ = std::make_unique<FdSink>(fd_.get());
    if (format_ == Format::Junit) {
      // Always with times, whatever the console shows.
      writer_ = std::make_unique<JunitWriter>(
          *sink_, WriterSettings{.show_output = options.show_output, .report_time = true});
    } else {
      writer_ = std::make_unique<JsonWriter>(
          *sink_, WriterSettings{.show_output = options.show_output,
                                 .report_time = options.timing.has_value()});
    }
  }

  const std::optional<std::string>& error() const { return error_; }

  void abandon() noexcept {
    if (temporary_.empty()) return;
    remove_temporary_file(target_.file.directory.get(), temporary_);
    temporary_.clear();
  }

  // A listing writes no file.
  void begin_run(std::size_t test_count, std::optional<std::uint64_t> shuffle_seed) override {
    guard([&] { writer_->begin_run(test_count, shuffle_seed); });
  }
  void test_started(const TestEntry& entry) override {
    guard([&] { writer_->test_started(entry); });
  }
  void test_slow(const TestEntry& entry, Duration interval) override {
    guard([&] { writer_->test_slow(entry, interval); });
  }
  void test_finished(const FinishedTest& finished, const RunTally& tally) override {
    guard([&] { writer_->test_finished(finished, tally); });
  }
  bool end_run(const RunTally& tally) override {
    guard([&] {
      writer_->end_run(tally);
      finish();
    });
    return tally.failed == 0;
  }

 private:
  template <class Call>
  void guard(Call call) {
    if (error_) return;
    try {
      call();
    } catch (const std::system_error& error) {
      error_ = "could not write " + target_.variable + " \"" + target_.path +
               "\": " + describe_os_error(error.code().value());
      abandon();
    }
  }

  // The document takes its name; a stream whose file was removed meanwhile
  // (its directory with it) lost what it wrote, which is an error too.
  void finish() {
    if (owned() && format_ == Format::Json) {
      struct stat st {};
      if (::fstat(fd_.get(), &st) != 0) throw_os_error(errno, "fstat");
      if (st.st_nlink == 0) throw_os_error(ENOENT, "write");
    }
    fd_.close("close");
    if (temporary_.empty()) return;
    if (const int error =
            rename_temporary_file(target_.file.directory.get(), temporary_, target_.file.name)) {
      throw_os_error(error, "rename");
    }
    temporary_.clear();
  }

  ReportTarget target_;
  Format format_;
  std::optional<ReportLock> lock_;
  UniqueFd fd_;
  std::string temporary_;  // the JUnit document's hidden name until renamed
  std::unique_ptr<FdSink> sink_;
  std::unique_ptr<ReportWriter> writer_;
  std::optional<std::string> error_;
};

ReportFiles::ReportFiles(const RunOptions& options) {
  using Format = FileReport::Format;
  // Every path is checked first: a refusal leaves every file as it was.
  if (options.junit_file) {
    reports_.push_back(
        std::make_unique<FileReport>(inspect_report_target(*options.junit_file), Format::Junit));
  }
  if (options.json_file) {
    reports_.push_back(
        std::make_unique<FileReport>(inspect_report_target(*options.json_file), Format::Json));
  }
  if (reports_.size() == 2 && reports_[0]->target().identity == reports_[1]->target().identity) {
    const ReportTarget& first = reports_[0]->target();
    throw ReportFileError(first.variable + " and " + reports_[1]->target().variable +
                          " name the same file \"" + first.path + "\"");
  }
  // Then the claims, and what is opened without being emptied.
  for (auto& report : reports_) {
    if (!report->owned()) {
      report->open_unowned();
      continue;
    }
    ReportTarget& target = report->target();
    auto lock = ReportLock::acquire(target.file.directory.get(), target.file.name);
    if (const int* error = std::get_if<int>(&lock)) {
      if (*error == EWOULDBLOCK) {
        throw ReportFileError(target.variable + " \"" + target.path +
                              "\" is being written by another run");
      }
      refuse_report_file(target.variable, target.path, *error);
    }
    report->claim(std::move(std::get<ReportLock>(lock)));
  }
  for (auto& report : reports_) {
    if (report->owned()) report->create_owned();
    report->make_writer(options);
  }
}

ReportFiles::~ReportFiles() {
  for (auto& report : reports_) report->abandon();
}

std::vector<ReportWriter*> ReportFiles::writers() {
  std::vector<ReportWriter*> writers;
  for (auto& report : reports_) writers.push_back(report.get());
  return writers;
}

std::vector<std::string> ReportFiles::write_errors() const {
  std::vector<std::string> errors;
  for (const auto& report : reports_) {
    if (report->error()) errors.push_back(*report->error());
  }
  return errors;
}

}  // namespace runner
