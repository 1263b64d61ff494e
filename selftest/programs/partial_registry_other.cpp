// A test of the partial-registry sample declared in a file of its own, which
// the sample's registry leaves out.

#include "runner/test.hpp"

namespace {

QOR_TEST(left_out_elsewhere) {}

}  // namespace
