// The link-time record of the tests a program declares.
//
// QOR_TEST and QOR_TABLE leave a pointer to each entry they define in the
// section `qor_declared_tests`. The runner reads that section between the
// linker's __start_ and __stop_ symbols, and so knows every test linked into
// the program, whether its registry names it or not.
//
// The records are writable data: a pointer needs a relocation in a
// position-independent program, which a read-only section would make a text
// relocation, and a section takes records of one kind only. `used` keeps the
// compiler from dropping them, `retain` the linker's garbage collection.
#pragma once

#if defined(__has_attribute)
#if __has_attribute(retain)
#define QOR_RETAIN_DECLARATION_RECORD gnu::retain,
#endif
#endif
#ifndef QOR_RETAIN_DECLARATION_RECORD
#define QOR_RETAIN_DECLARATION_RECORD
#endif

// The section of the records: the runner reads it through the __start_ and
// __stop_ symbols of this name (exec/declared_tests.cpp).
#define QOR_DECLARATION_SECTION "qor_declared_tests"

// Begins the definition of a record: a `const runner::TestEntry*`, or a
// std::array of them.
// clang-format off
#define QOR_DECLARATION_RECORD                                                       \
  [[gnu::used, QOR_RETAIN_DECLARATION_RECORD gnu::section(QOR_DECLARATION_SECTION)]] \
  static constinit
// clang-format on
