#include "generation/grid.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "generation/failures.hpp"
#include "support/scripted_source.hpp"

namespace sopa {
namespace {

using testing::Draw;
using testing::ScriptedSource;

constexpr std::int64_t H = 0;  // choice index of each direction
constexpr std::int64_t V = 1;
constexpr std::int64_t D = 2;

// Rows as UTF-32 text, for readable expectations; BLANK shows as a space.
std::vector<std::u32string> rows_of(const Grid& grid) {
    std::vector<std::u32string> rows;
    for (const Row& row : grid) {
        rows.emplace_back(row.begin(), row.end());
    }
    return rows;
}

Draw choice3() {
    return {Draw::Kind::choice, 0, 2};
}
Draw number(std::int64_t low, std::int64_t high) {
    return {Draw::Kind::number, low, high};
}

TEST(GenerateEmptyGrid, IsSquareAndBlankWithIndependentRows) {
    Grid grid = generate_empty_grid(3);
    ASSERT_EQ(grid.size(), 3u);
    grid[1][2] = U'X';
    EXPECT_EQ(rows_of(grid), (std::vector<std::u32string>{U"   ", U"  X", U"   "}));
}

// Each direction draws its start from its own ranges and lays the letters
// along its own line.
struct DirectionCase {
    const char* name;
    std::int64_t direction;
    std::int64_t row, col;
    std::vector<Draw> draws;
    std::vector<std::u32string> rows;
    friend void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }
};

class PlacementDirection : public ::testing::TestWithParam<DirectionCase> {};

TEST_P(PlacementDirection, DrawsFromItsStartRangesAndWritesAlongItsLine) {
    const DirectionCase& c = GetParam();
    Grid grid = generate_empty_grid(4);
    ScriptedSource source({c.direction, c.row, c.col});
    place_word_in_grid(grid, U"SOL", source);
    EXPECT_EQ(source.draws(), c.draws);
    EXPECT_EQ(rows_of(grid), c.rows);
}

INSTANTIATE_TEST_SUITE_P(AllThree, PlacementDirection,
                         ::testing::Values(DirectionCase{"horizontal",
                                                         H,
                                                         3,
                                                         1,
                                                         {choice3(), number(0, 3), number(0, 1)},
                                                         {U"    ", U"    ", U"    ", U" SOL"}},
                                           DirectionCase{"vertical",
                                                         V,
                                                         1,
                                                         3,
                                                         {choice3(), number(0, 1), number(0, 3)},
                                                         {U"    ", U"   S", U"   O", U"   L"}},
                                           DirectionCase{"diagonal",
                                                         D,
                                                         1,
                                                         0,
                                                         {choice3(), number(0, 1), number(0, 1)},
                                                         {U"    ", U"S   ", U" O  ", U"  L "}}));

TEST(PlaceWord, EmptyWordTakesOneAttemptAndChangesNothing) {
    Grid grid = generate_empty_grid(3);
    grid[0][0] = U'Q';
    ScriptedSource source;
    place_word_in_grid(grid, U"", source);
    // The start ranges of an empty word reach one past the last index.
    ASSERT_EQ(source.draws().size(), 3u);
    EXPECT_EQ(source.draws()[0], choice3());
    EXPECT_EQ(rows_of(grid), (std::vector<std::u32string>{U"Q  ", U"   ", U"   "}));
}

TEST(PlaceWord, SideOneHoldsTheOneLetterWord) {
    for (const std::int64_t direction : {H, V, D}) {
        Grid grid = generate_empty_grid(1);
        ScriptedSource source({direction, 0, 0});
        place_word_in_grid(grid, U"A", source);
        EXPECT_EQ(grid[0][0], U'A') << "direction " << direction;
    }
}

// A word one longer than the side fails on the first attempt, in every
// direction, at the first draw whose range is empty.
TEST(PlaceWord, WordLongerThanSideRaisesAndKeepsEarlierWords) {
    struct Case {
        std::int64_t direction;
        std::vector<Draw> draws;
    };
    const std::vector<Case> cases{
        {H, {choice3(), number(0, 2), number(0, -1)}},
        {V, {choice3(), number(0, -1)}},
        {D, {choice3(), number(0, -1)}},
    };
    for (const Case& c : cases) {
        Grid grid = generate_empty_grid(3);
        ScriptedSource source({H, 0, 0, c.direction, 0});
        place_word_in_grid(grid, U"SOL", source);
        EXPECT_THROW(place_word_in_grid(grid, U"GATO", source), InvalidValue);
        const std::vector<Draw> after_sol(source.draws().begin() + 3, source.draws().end());
        EXPECT_EQ(after_sol, c.draws) << "direction " << c.direction;
        EXPECT_EQ(rows_of(grid), (std::vector<std::u32string>{U"SOL", U"   ", U"   "}));
    }
}

TEST(PlaceWord, CrossesOnlyWhereLettersAgree) {
    Grid grid = generate_empty_grid(3);
    ScriptedSource source({
        H, 0, 0,  // AB along row 0
        V, 0, 0,  // AX down column 0 shares the A
        V, 0, 1,  // CX down column 1 clashes with the B: refused, nothing written
    });
    place_word_in_grid(grid, U"AB", source);
    place_word_in_grid(grid, U"AX", source);
    EXPECT_EQ(source.remaining(), 3u) << "AX fits on its first attempt";
    place_word_in_grid(grid, U"CX", source);  // clash, then a random retry
    EXPECT_EQ(grid[0][0], U'A');
    EXPECT_EQ(grid[0][1], U'B');
    EXPECT_EQ(grid[1][0], U'X');
}

TEST(PlaceWord, FailedAttemptWritesNothingBeforeRetrying) {
    Grid grid = generate_empty_grid(3);
    ScriptedSource source({H, 0, 0, H, 0, 0, V, 1, 2});
    place_word_in_grid(grid, U"ABC", source);
    // ABX fits its first two cells but not the third: nothing of it may stay.
    place_word_in_grid(grid, U"XY", source);
    EXPECT_EQ(rows_of(grid), (std::vector<std::u32string>{U"ABC", U"  X", U"  Y"}));
    EXPECT_EQ(source.remaining(), 0u);
}

TEST(PlaceWord, SameWordMayLieOnItself) {
    Grid grid = generate_empty_grid(3);
    ScriptedSource source({D, 0, 0, D, 0, 0});
    place_word_in_grid(grid, U"SOL", source);
    place_word_in_grid(grid, U"SOL", source);
    EXPECT_EQ(source.remaining(), 0u);
    EXPECT_EQ(rows_of(grid), (std::vector<std::u32string>{U"S  ", U" O ", U"  L"}));
}

TEST(PlaceWord, InnerBlankStaysFreeForLaterWordsAndTheFiller) {
    Grid grid = generate_empty_grid(3);
    ScriptedSource source({H, 0, 0, V, 0, 1});
    place_word_in_grid(grid, U"A B", source);
    EXPECT_EQ(grid[0][1], BLANK);
    place_word_in_grid(grid, U"QR", source);  // takes the free middle cell
    EXPECT_EQ(rows_of(grid), (std::vector<std::u32string>{U"AQB", U" R ", U"   "}));
}

TEST(PlaceWord, CharactersOutsideAToZStandAsTyped) {
    Grid grid = generate_empty_grid(3);
    ScriptedSource source({H, 0, 0, V, 0, 0, V, 0, 1, V, 0, 2});
    place_word_in_grid(grid, U"Ñ7\t", source);
    place_word_in_grid(grid, U"ÑA", source);   // agrees with the Ñ
    place_word_in_grid(grid, U"7B", source);   // agrees with the digit
    place_word_in_grid(grid, U"\tC", source);  // a tab is a letter, not a blank
    EXPECT_EQ(rows_of(grid), (std::vector<std::u32string>{U"Ñ7\t", U"ABC", U"   "}));
    EXPECT_EQ(source.remaining(), 0u);
}

// A source that answers only from its script: a draw past its end throws, so
// that a search which should have stopped fails at once instead of running on.
struct ScriptEnded : std::exception {};
class ScriptOnly final : public RandomSource {
  public:
    explicit ScriptOnly(std::vector<std::int64_t> script) : script_(std::move(script)) {}
    std::int64_t uniform_int(std::int64_t low, std::int64_t high) override {
        return next().uniform_int(low, high);
    }
    std::size_t choice_index(std::size_t count) override { return next().choice_index(count); }
    std::size_t remaining() const { return script_.remaining(); }

  private:
    ScriptedSource& next() {
        if (script_.remaining() == 0) {
            throw ScriptEnded();
        }
        return script_;
    }
    ScriptedSource script_;
};

// `attempts` horizontal attempts at row 0, column 0.
std::vector<std::int64_t> attempts_at_origin(int attempts) {
    std::vector<std::int64_t> script;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        script.insert(script.end(), {H, 0, 0});
    }
    return script;
}

TEST(PlaceWord, NoRoomAnywhereEndsWithNoRoomAfterTheRandomAttempts) {
    // AB on the diagonal of a 2 by 2 grid leaves two cells on no allowed line.
    // The second word's random attempts all miss; then the room check ends
    // the search, exactly when they are used up.
    Grid grid = generate_empty_grid(2);
    ScriptOnly source(attempts_at_origin(attempts_before_room_check));
    ScriptedSource first({D, 0, 0});
    place_word_in_grid(grid, U"AB", first);
    try {
        place_word_in_grid(grid, U"CÑ", source);
        FAIL() << "expected NoRoom";
    } catch (const NoRoom& failure) {
        EXPECT_EQ(failure.word(), U"CÑ");
        EXPECT_STREQ(failure.what(), "no position fits the word CÑ");
    } catch (const ScriptEnded&) {
        FAIL() << "the search went on past its random attempts";
    }
    EXPECT_EQ(source.remaining(), 0u);
    EXPECT_EQ(rows_of(grid), (std::vector<std::u32string>{U"A ", U" B"}));
}

TEST(PlaceWord, KeepsSearchingAfterManyMissesWhileSomeStartFits) {
    // One free line left in a 3 by 3 grid. The random attempts are scripted to
    // miss it, which brings on the exhaustive room check; that finds the
    // line, so the attempts go on (from the fallback engine) until one hits.
    Grid grid = generate_empty_grid(3);
    grid[0] = {U'X', U'X', U'X'};
    grid[1] = {U'X', U'X', U'X'};
    std::vector<std::int64_t> misses;
    for (int attempt = 0; attempt < attempts_before_room_check; ++attempt) {
        misses.insert(misses.end(), {V, 0, attempt % 3});
    }
    ScriptedSource source(misses);
    place_word_in_grid(grid, U"ABC", source);
    EXPECT_EQ(rows_of(grid)[2], U"ABC");
    EXPECT_GT(source.draws().size(), misses.size());
}

TEST(FillEmptySpaces, PutsDrawnLettersIntoBlankCellsInReadingOrder) {
    Grid grid = generate_empty_grid(2);
    grid[0][1] = U'Ñ';
    ScriptedSource source({25, 0, 12});  // Z, A, M
    fill_empty_spaces(grid, source);
    EXPECT_EQ(rows_of(grid), (std::vector<std::u32string>{U"ZÑ", U"AM"}));
    EXPECT_EQ(source.draws(), (std::vector<Draw>(3, {Draw::Kind::choice, 0, 25})));
}

TEST(FillEmptySpaces, LeavesNoBlankAndOnlyCapitalLetters) {
    Grid grid = generate_empty_grid(20);
    fill_empty_spaces(grid);
    for (const Row& row : grid) {
        for (const Cell cell : row) {
            EXPECT_TRUE(cell >= U'A' && cell <= U'Z');
        }
    }
}

TEST(ProgramRandomSource, RefusesEmptyRangeAndIncludesBothEnds) {
    RandomSource& source = program_random_source();
    EXPECT_THROW(source.uniform_int(0, -1), InvalidValue);
    EXPECT_EQ(source.uniform_int(7, 7), 7);
    bool saw_low = false;
    bool saw_high = false;
    for (int i = 0; i < 1000; ++i) {
        const std::int64_t v = source.uniform_int(-1, 1);
        ASSERT_TRUE(v >= -1 && v <= 1);
        saw_low = saw_low || v == -1;
        saw_high = saw_high || v == 1;
    }
    EXPECT_TRUE(saw_low && saw_high);
}

// A word as long as the side on a blank grid: each direction about a third of
// the time. With 3000 runs a third is 1000 and its standard deviation about 26,
// so the bounds below sit more than six deviations out.
TEST(PlaceWordStatistics, FullLengthWordTakesEachDirectionAboutAThird) {
    constexpr int runs = 3000;
    int horizontal = 0;
    int vertical = 0;
    int diagonal = 0;
    for (int run = 0; run < runs; ++run) {
        Grid grid = generate_empty_grid(4);
        place_word_in_grid(grid, U"ABCD");
        // Where the B stands next to the A tells the direction.
        std::size_t r = 0;
        std::size_t c = 0;
        while (grid[r][c] != U'A') {
            if (++c == 4) {
                c = 0;
                ++r;
            }
        }
        if (c + 1 < 4 && grid[r][c + 1] == U'B') {
            ++horizontal;
        } else if (r + 1 < 4 && grid[r + 1][c] == U'B') {
            ++vertical;
        } else {
            ++diagonal;
        }
    }
    for (const int count : {horizontal, vertical, diagonal}) {
        EXPECT_GT(count, 840);
        EXPECT_LT(count, 1160);
    }
    EXPECT_EQ(horizontal + vertical + diagonal, runs);
}

}  // namespace
}  // namespace sopa
