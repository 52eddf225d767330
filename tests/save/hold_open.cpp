// Holds a file open the way Word holds a document that it shows: for reading,
// sharing only reading with other programs. Windows only; the save tests
// start it as a second process.
//
//   sopa_hold_open FILE
//
// Prints "held" once the file is open, then keeps it open until its standard
// input ends. Exits 1 when the file cannot be opened, 2 on a wrong call.

#include <windows.h>

#include "windows/windows_handle.hpp"

// The wide entry point, so that any file name arrives whole (MinGW links it
// with -municode).
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 2;
    }
    const sopa::UniqueHandle file(CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return 1;
    }
    DWORD done = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "held\n", 5, &done, nullptr);
    char byte = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &done, nullptr) && done > 0) {
    }
    return 0;
}
