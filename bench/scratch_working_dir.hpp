#pragma once

// A fresh temporary working directory for a benchmark's lifetime, so the
// documents it writes land nowhere else.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace sopa::bench {

class ScratchWorkingDir {
  public:
    ScratchWorkingDir() : previous_(std::filesystem::current_path()), path_(make()) {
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
    // A new random name, as mkdtemp would make, by path operations only (which
    // also work under Windows).
    static std::filesystem::path make() {
        const std::filesystem::path parent = std::filesystem::temp_directory_path();
        std::mt19937_64 engine(std::random_device{}());
        std::uniform_int_distribution<int> digit(0, 35);
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = "sopa-bench-";
            for (int i = 0; i < 10; ++i) {
                const int d = digit(engine);
                name += static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            }
            if (std::filesystem::create_directory(parent / name)) {
                return parent / name;
            }
        }
        throw std::system_error(std::make_error_code(std::errc::file_exists),
                                "no free scratch directory name");
    }

    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace sopa::bench
