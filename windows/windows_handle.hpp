#pragma once

// Windows only: a kernel handle that closes itself, so that no path out of a
// function has to remember to.

#include <windows.h>

#include <utility>

namespace sopa {

/// Owns one handle, or none (null or INVALID_HANDLE_VALUE, as the call that
/// made it returns on failure), and closes it on destruction.
class UniqueHandle {
  public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~UniqueHandle() { reset(); }

    /// Whether a handle is held.
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    /// The handle's address, for calls that return one through a pointer; any
    /// handle held is closed first.
    HANDLE* put() {
        reset();
        return &handle_;
    }
    /// Gives the handle up without closing it.
    HANDLE release() { return std::exchange(handle_, nullptr); }
    /// Closes the handle held, if any, and holds `handle` instead.
    void reset(HANDLE handle = nullptr) {
        if (*this) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }

  private:
    HANDLE handle_ = nullptr;
};

}  // namespace sopa
