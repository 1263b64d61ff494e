/*
 * Checks the comparison between tests declared in the program and those in a registry.
 * linked_declarations supplies pointers to the declared entries, declared_but_absent returns the
 * ones without a registered counterpart in source order, and absence_text words each as a message.
 */
#include "runner/exec/declared_tests.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "runner/test.hpp"

namespace {

using runner::TestEntry;

// Two separate functions, so that entries can share a name and still differ in body.
void body_a() {}
void body_b() {}

// Declared here, registered nowhere: this program never runs a registry.
QOR_TEST(recorded_at_link_time) {}

std::vector<std::string> texts(const std::vector<const TestEntry*>& entries) {
  std::vector<std::string> result;
  for (const TestEntry* entry : entries) result.push_back(runner::absence_text(*entry));
  return result;
}

TEST(LinkedDeclarations, HoldTheEntryOfATestDeclaredInThisProgram) {
  const std::vector<const TestEntry*> declared = runner::linked_declarations();
  // Looks for the address of the entry itself, not for an equal one; other tests linked into the
  // program may be in the list too.
  EXPECT_NE(std::find(declared.begin(), declared.end(), &recorded_at_link_time_entry),
            declared.end());
  EXPECT_EQ(std::count(declared.begin(), declared.end(), nullptr), 0);
}

TEST(DeclaredButAbsent, AnEmptyRegistryLeavesOutEveryLinkedTest) {
  const std::vector<const TestEntry*> absent =
      runner::declared_but_absent({}, runner::linked_declarations());
  EXPECT_NE(std::find(absent.begin(), absent.end(), &recorded_at_link_time_entry), absent.end());
}

TEST(DeclaredButAbsent, ARegistryCopyMatchesByNameAndBody) {
  const TestEntry a{.name = "a", .source_path = "a.cpp", .start_line = 1, .body = body_a};
  struct Case {
    const char* what;
    std::vector<TestEntry> registry;
    std::vector<const TestEntry*> declared;
    std::vector<const TestEntry*> expected;
  };
  // Name and body must both agree, while the source position does not have to be the same
  // object's: a copy of the entry in the registry is enough. One registered copy also covers a
  // declaration recorded twice, as the fourth case shows. The results are compared as pointers to
  // the declared entries.
  const Case cases[] = {
      {"a copy", {a}, {&a}, {}},
      {"the same name, another body", {{.name = "a", .body = body_b}}, {&a}, {&a}},
      {"another name, the same body", {{.name = "b", .body = body_a}}, {&a}, {&a}},
      {"recorded twice, registered once", {a}, {&a, &a}, {}},
      {"nothing declared", {a}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(runner::declared_but_absent(c.registry, c.declared), c.expected);
  }
}

TEST(DeclaredButAbsent, AreOrderedByFileThenLineThenColumn) {
  const TestEntry b1{.name = "b1", .source_path = "b.cpp", .start_line = 1, .body = body_a};
  const TestEntry a9{.name = "a9", .source_path = "a.cpp", .start_line = 9, .body = body_a};
  const TestEntry a2_5{
      .name = "a2_5", .source_path = "a.cpp", .start_line = 2, .start_col = 5, .body = body_a};
  const TestEntry a2_3{
      .name = "a2_3", .source_path = "a.cpp", .start_line = 2, .start_col = 3, .body = body_b};
  // Deliberately out of order. b1 has the lowest line but comes last because the file decides
  // first, and a2_3 precedes a2_5 by column alone; the message omits the column, so the names
  // reveal that order.
  const TestEntry* const declared[] = {&b1, &a9, &a2_5, &a2_3};
  EXPECT_EQ(texts(runner::declared_but_absent({}, declared)),
            (std::vector<std::string>{
                "test a2_3 (a.cpp:2) is declared but not in the registry",
                "test a2_5 (a.cpp:2) is declared but not in the registry",
                "test a9 (a.cpp:9) is declared but not in the registry",
                "test b1 (b.cpp:1) is declared but not in the registry",
            }));
}

}  // namespace
