#include "support/scripted_source.hpp"

#include <stdexcept>
#include <string>

#include "generation/failures.hpp"

namespace sopa::testing {

ScriptedSource::ScriptedSource(std::vector<std::int64_t> script)
    : script_(script.begin(), script.end()) {}

std::int64_t ScriptedSource::uniform_int(std::int64_t low, std::int64_t high) {
    draws_.push_back({Draw::Kind::number, low, high});
    if (high < low) {
        throw InvalidValue("empty range for a random draw");
    }
    if (script_.empty()) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(fallback_);
    }
    const std::int64_t value = script_.front();
    script_.pop_front();
    if (value < low || value > high) {
        throw std::logic_error("scripted value " + std::to_string(value) + " outside " +
                               std::to_string(low) + ".." + std::to_string(high));
    }
    return value;
}

std::size_t ScriptedSource::choice_index(std::size_t count) {
    const auto high = static_cast<std::int64_t>(count) - 1;
    draws_.push_back({Draw::Kind::choice, 0, high});
    if (script_.empty()) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(fallback_);
    }
    const std::int64_t value = script_.front();
    script_.pop_front();
    if (value < 0 || value > high) {
        throw std::logic_error("scripted choice " + std::to_string(value) + " outside 0.." +
                               std::to_string(high));
    }
    return static_cast<std::size_t>(value);
}

}  // namespace sopa::testing
