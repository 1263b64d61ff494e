// Compiled by a self-test, never linked: with REPEAT_A_ROW_NAME two rows of
// one table share a name, which must not compile; without it, it compiles.

#include "runner/table.hpp"

namespace {

constexpr runner::Row<int> counts_rows[] = {
    {"one", 1},
    {"two", 2},
#ifdef REPEAT_A_ROW_NAME
    {"one", 3},
#endif
};
QOR_TABLE(counts, counts_rows, int) {}

}  // namespace
