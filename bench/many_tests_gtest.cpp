// The same 10,000 trivial tests as many_tests.cpp, in GoogleTest, which runs
// them one after another on one thread without capturing their output.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kTestCount = 10'000;

class Trivial : public testing::Test {
 public:
  void TestBody() override {}
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  for (int i = 0; i < kTestCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "trivial_%05d", i);
    testing::RegisterTest("Trivial", name, nullptr, nullptr, __FILE__, __LINE__,
                          []() -> testing::Test* { return new Trivial; });
  }
  return RUN_ALL_TESTS();
}
