#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "form/request.hpp"

namespace {

// A fresh temporary working directory for the benchmark's lifetime, so the
// documents it writes land nowhere else.
class ScratchWorkingDir {
  public:
    ScratchWorkingDir() : previous_(std::filesystem::current_path()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "sopa-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = pattern;
        std::filesystem::current_path(path_);
    }
    ~ScratchWorkingDir() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchWorkingDir(const ScratchWorkingDir&) = delete;
    ScratchWorkingDir& operator=(const ScratchWorkingDir&) = delete;

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// One typical press of "Generar": side 15, ten words, through every check,
// the generation run and the saved document, with silent desktop services.
void BM_HandleGenerateRequest(benchmark::State& state) {
    const ScratchWorkingDir scratch;
    const sopa::FormValues values{
        {QStringLiteral("title"), QStringLiteral("Animales del bosque")},
        {QStringLiteral("grid_size"), QStringLiteral("15")},
        {QStringLiteral("num_words"), QStringLiteral("10")},
        {QStringLiteral("words"),
         QStringLiteral("gato, perro, ñandú, jirafa, elefante, búho, zorro, ciervo, "
                        "mariposa, lobo")}};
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
