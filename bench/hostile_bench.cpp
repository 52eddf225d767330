#include <benchmark/benchmark.h>

#include <QString>
#include <filesystem>
#include <string>
#include <vector>

#include "form/request/request.hpp"
#include "support/outcomes.hpp"

namespace {

// The longest hostile presses: a words text of 10 MB, as ten million commas
// (ten million empty words against a declared 1) or as one word longer than
// the side. Both end in a message before anything is saved.
void press_hostile_words(benchmark::State& state, const QString& words,
                         const std::string& expected) {
    const sopa::FormValues values{.title = QStringLiteral("T"),
                                  .grid_size = QStringLiteral("10"),
                                  .num_words = QStringLiteral("1"),
                                  .words = words};
    std::vector<std::string> messages;
    const sopa::DesktopServices desktop{
        [&messages](const std::string& text) { messages.push_back(text); },
        [](const std::filesystem::path&) {}};
    for (auto _ : state) {
        messages.clear();
        sopa::handle_generate_request(values, desktop);
    }
    if (messages != std::vector<std::string>{expected}) {
        state.SkipWithError("the hostile press did not end in its message");
    }
    state.SetBytesProcessed(state.iterations() * words.size() * 2);
}

void BM_HostileTenMegabytesOfCommas(benchmark::State& state) {
    press_hostile_words(state, QString(10'000'000, QLatin1Char(',')),
                        sopa::testing::count_text("10000001", "1"));
}
BENCHMARK(BM_HostileTenMegabytesOfCommas)->Unit(benchmark::kMillisecond);

void BM_HostileTenMegabyteWord(benchmark::State& state) {
    press_hostile_words(state, QString(10'000'000, QLatin1Char('a')),
                        std::string(sopa::testing::invalid_value_text));
}
BENCHMARK(BM_HostileTenMegabyteWord)->Unit(benchmark::kMillisecond);

}  // namespace
