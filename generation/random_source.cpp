#include "generation/random_source.hpp"

#include <random>

#include "generation/failures.hpp"

namespace sopa {
namespace {

class EngineSource final : public RandomSource {
  public:
    EngineSource() {
        std::random_device entropy;
        std::seed_seq seed{entropy(), entropy(), entropy(), entropy(),
                           entropy(), entropy(), entropy(), entropy()};
        engine_.seed(seed);
    }

    std::int64_t uniform_int(std::int64_t low, std::int64_t high) override {
        // A standard distribution over an empty range is undefined behaviour,
        // so the empty range is refused here, before it reaches one.
        if (high < low) {
            throw InvalidValue("empty range for a random draw");
        }
        return std::uniform_int_distribution<std::int64_t>(low, high)(engine_);
    }

    std::size_t choice_index(std::size_t count) override {
        if (count == 0) {
            throw InvalidValue("random choice from an empty sequence");
        }
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(engine_);
    }

  private:
    std::mt19937_64 engine_;
};

}  // namespace

RandomSource& program_random_source() {
    static EngineSource source;
    return source;
}

}  // namespace sopa
