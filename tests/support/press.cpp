#include "support/press.hpp"

#include <chrono>

#include "support/recording_desktop.hpp"

namespace sopa::testing {

PressOutcome press_generate(const FormValues& texts, RandomSource& random) {
    RecordingDesktop desktop;
    const auto start = std::chrono::steady_clock::now();
    handle_generate_request(texts, desktop.services(), random);
    const auto seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {desktop.messages, desktop.opened, seconds};
}

}  // namespace sopa::testing
