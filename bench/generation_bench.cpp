#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "generation/failures.hpp"
#include "generation/grid.hpp"

namespace {

// `count` distinct words of `length` letters each.
std::vector<std::u32string> words_of(std::size_t count, std::size_t length) {
    std::vector<std::u32string> words;
    for (std::size_t i = 0; i < count; ++i) {
        std::u32string word;
        for (std::size_t j = 0; j < length; ++j) {
            word += static_cast<char32_t>(U'A' + (i * 7 + j * 3) % 26);
        }
        words.push_back(word);
    }
    return words;
}

// A whole generation run: blank grid, as many words as the side (of a third
// of the side, up to ten letters), filler. A run that meets a word with no
// room starts again from a blank grid, as a request does.
void BM_Generation(benchmark::State& state) {
    const auto side = static_cast<std::size_t>(state.range(0));
    const auto words = words_of(side, std::clamp<std::size_t>(side / 3, 1, 10));
    std::int64_t restarts = 0;
    for (auto _ : state) {
        for (;;) {
            try {
                sopa::Grid grid = sopa::generate_empty_grid(side);
                for (const auto& word : words) {
                    sopa::place_word_in_grid(grid, word);
                }
                sopa::fill_empty_spaces(grid);
                benchmark::DoNotOptimize(grid.data());
                break;
            } catch (const sopa::NoRoom&) {
                ++restarts;
            }
        }
    }
    state.counters["restarts"] = static_cast<double>(restarts);
}
BENCHMARK(BM_Generation)->Arg(10)->Arg(30)->Arg(63)->Unit(benchmark::kMicrosecond);

// The worst case: a side-63 grid whose rows are all full but the last, so that
// the random attempts keep missing and placement must search for room.
void BM_PlacementInNearlyFullGrid(benchmark::State& state) {
    constexpr std::size_t side = 63;
    const std::u32string word(side, U'Q');
    for (auto _ : state) {
        state.PauseTiming();
        sopa::Grid grid = sopa::generate_empty_grid(side);
        for (std::size_t row = 0; row + 1 < side; ++row) {
            grid[row].assign(side, U'X');
        }
        state.ResumeTiming();
        sopa::place_word_in_grid(grid, word);
        benchmark::DoNotOptimize(grid.data());
    }
}
BENCHMARK(BM_PlacementInNearlyFullGrid)->Unit(benchmark::kMicrosecond);

// A word with no room at all: the attempts, then the exhaustive room check.
void BM_NoRoomInFullGrid(benchmark::State& state) {
    constexpr std::size_t side = 63;
    sopa::Grid grid = sopa::generate_empty_grid(side);
    for (auto& row : grid) {
        row.assign(side, U'X');
    }
    grid[side - 1][side - 1] = sopa::BLANK;
    const std::u32string word(2, U'Q');
    for (auto _ : state) {
        try {
            sopa::place_word_in_grid(grid, word);
        } catch (const std::exception&) {
        }
    }
}
BENCHMARK(BM_NoRoomInFullGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
