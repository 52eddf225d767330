#include "press.hpp"

#include <chrono>

#include "form/request.hpp"

namespace sopa::testing {

PressOutcome press_generate(const PressTexts& texts, RandomSource& random) {
    PressOutcome outcome;
    const DesktopServices desktop{
        [&](const std::string& text) { outcome.messages.push_back(text); },
        [&](const std::filesystem::path& file) { outcome.opened.push_back(file); }};
    const FormValues values{{QStringLiteral("title"), texts.title},
                            {QStringLiteral("grid_size"), texts.grid_size},
                            {QStringLiteral("num_words"), texts.num_words},
                            {QStringLiteral("words"), texts.words}};
    const auto start = std::chrono::steady_clock::now();
    handle_generate_request(values, desktop, random);
    outcome.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return outcome;
}

}  // namespace sopa::testing
