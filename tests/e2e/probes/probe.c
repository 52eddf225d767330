/* A stand-in for a program that must not run, or whose rights are asked
 * for: started, it appends one line to C:\probe-runs.txt (UTF-8) with its
 * own path, whether its token is raised (TokenElevation) and its token's
 * elevation type, then ends with 0.
 *
 *   C:\Sopa\Desinstalar.exe|raised=1|type=2 */
#include <stdio.h>
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR arguments, int show)
{
    (void)instance, (void)previous, (void)arguments, (void)show;
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(NULL, path, MAX_PATH);
    HANDLE token;
    TOKEN_ELEVATION elevation = {0};
    TOKEN_ELEVATION_TYPE type = 0;
    DWORD length;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &length);
        GetTokenInformation(token, TokenElevationType, &type, sizeof type, &length);
    }
    char utf8[4 * MAX_PATH];
    WideCharToMultiByte(CP_UTF8, 0, path, -1, utf8, sizeof utf8, NULL, NULL);
    FILE *runs = fopen("C:\\probe-runs.txt", "ab");
    if (!runs)
        return 1;
    fprintf(runs, "%s|raised=%lu|type=%d\n", utf8, elevation.TokenIsElevated, (int)type);
    fclose(runs);
    return 0;
}
