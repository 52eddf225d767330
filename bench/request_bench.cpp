#include <benchmark/benchmark.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "form/request/request.hpp"
#include "support/scratch_dir.hpp"

namespace {

// One typical press of "Generar": side 15, ten words, through every check,
// the generation run and the saved document, with silent desktop services.
void BM_HandleGenerateRequest(benchmark::State& state) {
    const sopa::testing::ScratchDir scratch;
    const sopa::FormValues values{
        .title = QStringLiteral("Animales del bosque"),
        .grid_size = QStringLiteral("15"),
        .num_words = QStringLiteral("10"),
        .words = QStringLiteral("gato, perro, ñandú, jirafa, elefante, búho, zorro, ciervo, "
                                "mariposa, lobo")};
    std::int64_t messages = 0;
    const sopa::DesktopServices desktop{[&messages](const std::string&) { ++messages; },
                                        [](const std::filesystem::path&) {}};
    for (auto _ : state) {
        sopa::handle_generate_request(values, desktop);
    }
    // One success message per press, or the benchmark measured a refusal.
    if (messages != state.iterations()) {
        state.SkipWithError("a press did not end in exactly one message");
    }
}
BENCHMARK(BM_HandleGenerateRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
