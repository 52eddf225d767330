#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sopa {

/// The pseudo-random source behind word placement and the filler. The program
/// uses one shared instance; tests substitute a scripted one.
class RandomSource {
  public:
    virtual ~RandomSource() = default;

    /// A uniform whole number from `low` to `high`, both included.
    /// Throws InvalidValue when `high` < `low`.
    virtual std::int64_t uniform_int(std::int64_t low, std::int64_t high) = 0;

    /// A uniform index into a non-empty sequence of `count` elements.
    virtual std::size_t choice_index(std::size_t count) = 0;
};

/// A uniform choice from a non-empty sequence.
template <typename T, std::size_t N>
const T& choose(RandomSource& source, std::span<const T, N> items) {
    return items[source.choice_index(items.size())];
}

/// The program's one source: a standard engine seeded once from the platform's
/// entropy on first use.
RandomSource& program_random_source();

}  // namespace sopa
