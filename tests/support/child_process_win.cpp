// Child processes on Windows: CreateProcessW with two inherited pipe ends,
// WaitForSingleObject and TerminateProcess.

#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "save/utf8_path.hpp"
#include "support/child_process.hpp"
#include "windows/windows_handle.hpp"

namespace sopa::testing {

namespace fs = std::filesystem;

namespace {

// The exit code that kill() gives; none of the helper programs uses it.
constexpr UINT killed_code = 0xDEAD;

// `argument` quoted so that the child's C library reads it back whole,
// spaces, quotes and backslashes included.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

fs::path own_folder() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(std::wstring(self, length)).parent_path();
}

}  // namespace

struct ChildProcess::Native {
    UniqueHandle input;
    UniqueHandle output;
    UniqueHandle process;
};

ChildProcess::ChildProcess(std::string_view program, const std::vector<std::string>& arguments)
    : native_(std::make_unique<Native>()) {
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueHandle input_read;
    UniqueHandle output_write;
    if (!CreatePipe(input_read.put(), native_->input.put(), &inherited, 0) ||
        !CreatePipe(native_->output.put(), output_write.put(), &inherited, 0)) {
        throw std::runtime_error("no pipe");
    }
    // Only the child's ends are inherited.
    SetHandleInformation(native_->input.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(native_->output.get(), HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_read.get();
    startup.hStdOutput = output_write.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    const fs::path path = own_folder() / path_from_utf8(std::string(program) + ".exe");
    std::wstring command = quoted(path.native());
    for (const std::string& argument : arguments) {
        command += L" " + quoted(path_from_utf8(argument).native());
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(path.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &process)) {
        throw std::runtime_error("cannot start " + utf8_of_path(path));
    }
    const UniqueHandle thread(process.hThread);  // not needed
    native_->process.reset(process.hProcess);
}

ChildProcess::~ChildProcess() {
    if (WaitForSingleObject(native_->process.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(native_->process.get(), killed_code);
        WaitForSingleObject(native_->process.get(), INFINITE);
    }
}

bool ChildProcess::read_more() {
    char buffer[4096];
    DWORD got = 0;
    if (!ReadFile(native_->output.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) {
        return false;
    }
    pending_.append(buffer, got);
    return true;
}

void ChildProcess::close_input() {
    native_->input.reset();
}

void ChildProcess::kill() {
    if (!TerminateProcess(native_->process.get(), killed_code)) {
        throw std::runtime_error("TerminateProcess failed: " + std::to_string(GetLastError()));
    }
}

std::optional<ChildExit> ChildProcess::wait(std::chrono::milliseconds limit) {
    if (WaitForSingleObject(native_->process.get(), static_cast<DWORD>(limit.count())) !=
        WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(native_->process.get(), &code);
    return ChildExit{code == killed_code, static_cast<int>(code)};
}

}  // namespace sopa::testing
