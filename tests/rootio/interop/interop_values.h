// interop_values.h - the deterministic values the interop files are filled with, awkward ones included.
#ifndef LOG2TREE_TESTS_INTEROP_VALUES_H
#define LOG2TREE_TESTS_INTEROP_VALUES_H

#include <cstdint>
#include <string>
#include <vector>

namespace interop {

// A value is a pure function of (seed, column, entry), so the writer and the manifest never
// need to keep a whole tree of values in memory.
std::uint64_t mix(std::uint64_t seed, std::uint64_t column, std::uint64_t entry);

// Float bit patterns a reader gets wrong most easily: zeros of both signs, denormals, the
// extremes, infinities and quiet NaNs with a payload. Signalling NaNs are not among them: JSROOT
// reads a float32 through a double, which sets their quiet bit.
const std::vector<std::uint32_t> &awkward_float_bits();
const std::vector<std::uint64_t> &awkward_double_bits();

// A float32 bit pattern: sometimes an awkward one, sometimes random bits (signalling NaNs made
// quiet), mostly a measurement-like number.
std::uint32_t float_bits(std::uint64_t h);
// The same for doubles.
std::uint64_t double_bits(std::uint64_t h);

// n bytes of text from 1 to 255 (no zero byte: a /C leaf ends at the first zero).
std::string text_bytes(std::uint64_t h, std::size_t n);

} // namespace interop

#endif
