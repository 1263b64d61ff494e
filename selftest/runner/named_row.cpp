// Compiled by a self-test, never linked: a table whose last row is named
// ROW_NAME, a string literal given on the command line. A name of valid UTF-8
// without control characters compiles; any other must not.

#include "runner/table.hpp"

namespace {

constexpr runner::Row<int> names_rows[] = {
    {"plain", 1},
    {ROW_NAME, 2},
};
QOR_TABLE(names, names_rows, int) {}

}  // namespace
