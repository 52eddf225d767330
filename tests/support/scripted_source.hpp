#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "generation/random_source.hpp"

namespace sopa::testing {

/// One draw asked of the source, as the code under test asked it.
struct Draw {
    enum class Kind { number, choice };
    Kind kind;
    std::int64_t low;   // for a choice: 0
    std::int64_t high;  // for a choice: count - 1
    friend bool operator==(const Draw&, const Draw&) = default;
};

/// A random source that answers from a script, in order, and records every
/// draw. A number draw answers the scripted value (which must lie in range);
/// a choice answers the scripted index. Once the script runs out it answers
/// from a fixed-seed engine, so a test scripts only the draws it cares about.
class ScriptedSource final : public RandomSource {
  public:
    explicit ScriptedSource(std::vector<std::int64_t> script = {});

    std::int64_t uniform_int(std::int64_t low, std::int64_t high) override;
    std::size_t choice_index(std::size_t count) override;

    /// Every draw made so far, in order.
    const std::vector<Draw>& draws() const { return draws_; }
    /// Scripted answers not yet used.
    std::size_t remaining() const { return script_.size(); }

  private:
    std::deque<std::int64_t> script_;
    std::vector<Draw> draws_;
    std::mt19937_64 fallback_{12345};
};

}  // namespace sopa::testing
