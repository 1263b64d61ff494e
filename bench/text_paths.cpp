// Micro-benchmarks of the hot text paths, each beside memcpy of the same
// number of bytes, at 1 KiB, 1 MiB and 64 MiB: UTF-8 decoding with
// replacement (ASCII, multi-byte, random bytes), JSON escaping, the JUnit
// character-data conversion and the line split of the tool's output. Every
// call starts from an empty output, so that growing it is part of the cost.
//
// The allocator is told to keep freed memory: otherwise every large output
// lands in fresh pages, and the first touch of those (a page fault per 4 KiB,
// which the capture row measures) would hide how the text paths scale.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "runner/base/utf8.hpp"
#include "runner/report/json_text.hpp"
#include "runner/report/xml_text.hpp"
#include "tests/support/checks/output_inspection.hpp"

namespace {

enum class Kind { Ascii, MultiByte, RandomBytes, TestOutput };

constexpr std::size_t kRandomPool = 1 << 20;

// `piece` repeated up to `size` bytes, cut at a piece boundary and padded with
// blanks, so that multi-byte characters stay whole.
std::string repeated(std::string_view piece, std::size_t size) {
  std::string text;
  text.reserve(size);
  while (text.size() + piece.size() <= size) text.append(piece);
  text.resize(size, ' ');
  return text;
}

std::string random_bytes(std::size_t size) {
  std::mt19937_64 generator(42);
  std::string text(size, '\0');
  for (char& byte : text) byte = static_cast<char>(generator());
  return text;
}

// What a test prints and a tool answers: lines with quotation marks,
// backslashes, tabs, a carriage return, a control byte, a section terminator
// and a processing-instruction opener.
constexpr std::string_view kTestOutputLines =
    "test emits_auto_pick_on_clean_startup ... ok\n"
    "{\"hookSpecificOutput\":{\"hookEventName\":\"SessionStart\"}}\r\n"
    "path C:\\Users\\qor\\home\ttab\x01 and ]]> and <?xml?>\n"
    "thread 'rejects_tessel_wrapper_agent_type' panicked at tests/x.cpp:120:5:\n";

const std::string& input(Kind kind, std::size_t size) {
  static std::map<std::pair<Kind, std::size_t>, std::string> cache;
  auto [it, fresh] = cache.try_emplace({kind, size});
  if (fresh) {
    switch (kind) {
      case Kind::Ascii:
        it->second = repeated("The quick brown fox jumps over the lazy dog; 0123456789.\n", size);
        break;
      case Kind::MultiByte:
        it->second = repeated("Grüße, καλημέρα, こんにちは, 𝄞𝄢 and €\n", size);
        break;
      case Kind::RandomBytes:
        it->second = random_bytes(size);
        break;
      case Kind::TestOutput:
        it->second = repeated(kTestOutputLines, size);
        break;
    }
  }
  return it->second;
}

std::size_t size_of(const benchmark::State& state) {
  return static_cast<std::size_t>(state.range(0));
}

void finish(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * state.range(0));
}

void copy_bytes(benchmark::State& state) {
  const std::string& source = input(Kind::Ascii, size_of(state));
  std::string target(source.size(), '\0');
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  finish(state);
}

void decode(benchmark::State& state, Kind kind) {
  const std::string& source = input(kind, size_of(state));
  for (auto _ : state) {
    std::string text = runner::decode_utf8_lossy(source);
    benchmark::DoNotOptimize(text.data());
  }
  finish(state);
}

// Random bytes take a different slice of a 1 MiB pool in every iteration: the
// branch predictor would learn one short input by heart and make small sizes
// look faster than any real input is.
void decode_random(benchmark::State& state) {
  const std::size_t size = size_of(state);
  const std::string& pool = input(Kind::RandomBytes, std::max(size, kRandomPool));
  std::size_t offset = 0;
  for (auto _ : state) {
    std::string text = runner::decode_utf8_lossy(std::string_view(pool).substr(offset, size));
    benchmark::DoNotOptimize(text.data());
    offset = (offset + size) % pool.size();
  }
  finish(state);
}

// A report's encoding of test output (JSON escaping, character-data sections),
// a template argument so that the call is as direct as in the writer.
template <void (*append)(std::string&, std::string_view)>
void encode(benchmark::State& state) {
  const std::string& source = input(Kind::TestOutput, size_of(state));
  for (auto _ : state) {
    std::string out;
    append(out, source);
    benchmark::DoNotOptimize(out.data());
  }
  finish(state);
}

void split_lines(benchmark::State& state) {
  const std::string& source = input(Kind::TestOutput, size_of(state));
  for (auto _ : state) {
    auto lines = support::output_lines(source);
    benchmark::DoNotOptimize(lines.data());
  }
  finish(state);
}

void register_all() {
  const auto sizes = [](benchmark::internal::Benchmark* b) {
    b->Arg(1 << 10)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kNanosecond);
  };
  sizes(benchmark::RegisterBenchmark("memcpy", copy_bytes));
  sizes(benchmark::RegisterBenchmark("utf8_ascii", decode, Kind::Ascii));
  sizes(benchmark::RegisterBenchmark("utf8_multibyte", decode, Kind::MultiByte));
  sizes(benchmark::RegisterBenchmark("utf8_random", decode_random));
  sizes(benchmark::RegisterBenchmark("json_escape", encode<runner::append_json_escaped>));
  sizes(benchmark::RegisterBenchmark("junit_cdata", encode<runner::append_cdata_sections>));
  sizes(benchmark::RegisterBenchmark("output_lines", split_lines));
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kOneGiB = 1 << 30;
  mallopt(M_MMAP_THRESHOLD, kOneGiB);
  mallopt(M_TRIM_THRESHOLD, kOneGiB);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
