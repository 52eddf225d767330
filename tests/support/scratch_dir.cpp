#include "support/scratch_dir.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <system_error>

#include "save/utf8_path.hpp"

namespace sopa::testing {

namespace {

// A new directory of a random name under the system's temporary folder, made
// the way mkdtemp makes one (creating an existing name fails, so two tests
// never share one), but with path operations only: under Windows a narrow
// string would go through the ANSI code page.
std::filesystem::path make_scratch_directory() {
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    std::random_device seed;
    std::mt19937_64 engine(seed());
    constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "sopa-test-";
        for (int i = 0; i < 10; ++i) {
            name += alphabet[pick(engine)];
        }
        const std::filesystem::path candidate = parent / name;
        if (std::filesystem::create_directory(candidate)) {
            return candidate;
        }
    }
    throw std::system_error(std::make_error_code(std::errc::file_exists),
                            "no free scratch directory name");
}

}  // namespace

ScratchDir::ScratchDir() : previous_(std::filesystem::current_path()) {
    path_ = make_scratch_directory();
    std::filesystem::current_path(path_);
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> directory_listing() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
        names.push_back(utf8_of_path(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace sopa::testing
