"""Compiler options of the project's own targets, as its CMake build has them."""

COPTS = [
    "-std=c++20",
    "-Wall",
    "-Wextra",
    "-Wpedantic",
]
