/* Starts the command line that a file holds (UTF-8, one line), as Windows
 * starts the command lines that programs leave in the registry: verbatim,
 * with CreateProcess. Waits for it and ends with its exit code.
 *
 *   launch [/limited] FILE
 *
 * /limited starts it with the filtered token that Windows gives an
 * administrator's programs that ask for no more (TokenLinkedToken of a
 * raised token), as a standard user's programs run. Ends with 250 and a
 * message when it cannot. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static int fail(const char *what)
{
    fprintf(stderr, "launch: %s failed (error %lu)\n", what, GetLastError());
    return 250;
}

int wmain(int argc, wchar_t **argv)
{
    int limited = argc == 3 && wcscmp(argv[1], L"/limited") == 0;
    if (argc != 2 + limited) {
        fprintf(stderr, "usage: launch [/limited] FILE\n");
        return 250;
    }
    FILE *file = _wfopen(argv[argc - 1], L"rb");
    if (!file)
        return fail("opening the file");
    static char line[8192];
    size_t size = fread(line, 1, sizeof line - 1, file);
    fclose(file);
    line[size] = '\0';
    line[strcspn(line, "\r\n")] = '\0';
    static wchar_t command[8192];
    if (!MultiByteToWideChar(CP_UTF8, 0, line, -1, command, 8192))
        return fail("reading the line as UTF-8");

    HANDLE token = NULL;
    if (limited) {
        HANDLE own;
        TOKEN_LINKED_TOKEN linked;
        DWORD length;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own) ||
            !GetTokenInformation(own, TokenLinkedToken, &linked, sizeof linked, &length))
            return fail("finding the filtered token");
        token = linked.LinkedToken;
    }
    STARTUPINFOW startup;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    BOOL started = token ? CreateProcessAsUserW(token, NULL, command, NULL, NULL, FALSE, 0, NULL,
                                                NULL, &startup, &process)
                         : CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL,
                                          &startup, &process);
    if (!started)
        return fail("starting the command line");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 250;
    GetExitCodeProcess(process.hProcess, &code);
    return (int)code;
}
