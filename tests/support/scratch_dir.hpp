#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sopa::testing {

/// A fresh temporary directory that is the current working directory for the
/// object's lifetime; the previous directory is restored and the scratch one
/// removed on destruction.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

/// The names in the working directory (UTF-8), sorted, so that a leftover
/// temporary file shows.
std::vector<std::string> directory_listing();

}  // namespace sopa::testing
