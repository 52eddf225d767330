#include "app/start_folder.hpp"

#ifdef _WIN32
#include <windows.h>
// The shell's headers build on windows.h.
#include <shlobj.h>
#endif

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
using sopa::StartFolders;

struct DecisionCase {
    const char* what;
    StartFolders folders;
    std::optional<fs::path> expected;
};

const fs::path program = "C:/Users/Ana/AppData/Local/Programs/Sopa de Letras";
const fs::path documents = "C:/Users/Ana/OneDrive/Documentos";

TEST(FolderToEnter, MovesOnlyFromTheProgramsOwnFolderAndOnlyToAKnownDocuments) {
    const std::vector<DecisionCase> cases = {
        {"started in its own folder", {program, program, documents}, documents},
        {"its folder with a trailing separator",
         {"C:/Users/Ana/AppData/Local/Programs/Sopa de Letras/", program, documents},
         documents},
        {"its folder in other letter case",
         {"c:/users/ana/appdata/local/programs/SOPA DE LETRAS", program, documents},
         documents},
        {"its folder through . and ..",
         {"C:/Users/Ana/AppData/Local/Programs/./Otra/../Sopa de Letras", program, documents},
         documents},
        {"started in another folder", {"C:/Users/Ana/Escritorio", program, documents}, {}},
        {"started in a folder inside its own", {program / "translations", program, documents}, {}},
        {"started in the folder above its own", {program.parent_path(), program, documents}, {}},
        {"a folder whose name only begins like its own",
         {"C:/Users/Ana/AppData/Local/Programs/Sopa de Letras 2", program, documents},
         {}},
        {"no Documents known", {program, program, std::nullopt}, {}},
        {"an empty Documents", {program, program, fs::path()}, {}},
        {"its own folder unknown", {fs::path(), fs::path(), documents}, {}},
#ifdef _WIN32
        {"Windows separators, case and a trailing one",
         {R"(c:\users\ana\appdata\local\programs\sopa de letras\)",
          R"(C:\Users\Ana\AppData\Local\Programs\Sopa de Letras)", documents},
         documents},
        {"another drive",
         {R"(D:\Users\Ana\AppData\Local\Programs\Sopa de Letras)", program, documents},
         {}},
#endif
    };
    for (const DecisionCase& c : cases) {
        EXPECT_EQ(sopa::folder_to_enter(c.folders), c.expected) << c.what;
    }
}

// Entering: the working folder changes only into a folder that can be entered.
class EnterStartFolder : public ::testing::Test {
  protected:
    sopa::testing::ScratchDir scratch;
    fs::path started_in = scratch.path() / "programa";
    fs::path documents_folder = scratch.path() / "Documentos";

    void SetUp() override {
        fs::create_directory(started_in);
        fs::current_path(started_in);
    }
};

TEST_F(EnterStartFolder, EntersDocumentsWhenStartedInTheProgramsFolder) {
    fs::create_directory(documents_folder);
    sopa::enter_start_folder({started_in, started_in, documents_folder});
    EXPECT_TRUE(fs::equivalent(fs::current_path(), documents_folder));
}

TEST_F(EnterStartFolder, StaysWhenDocumentsCannotBeEntered) {
    sopa::enter_start_folder({started_in, started_in, documents_folder});
    EXPECT_TRUE(fs::equivalent(fs::current_path(), started_in)) << "Documents is missing";

    std::ofstream(documents_folder) << "not a folder";
    sopa::enter_start_folder({started_in, started_in, documents_folder});
    EXPECT_TRUE(fs::equivalent(fs::current_path(), started_in)) << "Documents is a file";
}

#ifdef _WIN32

fs::path own_folder() {
    std::wstring name(32768, L'\0');
    name.resize(GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size())));
    return fs::path(name).parent_path();
}

// Documents as the older shell call reports it, to check the program's answer
// against a second source.
fs::path shell_documents() {
    wchar_t text[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, text), S_OK);
    return text;
}

std::wstring short_name(const fs::path& path) {
    std::wstring text(32768, L'\0');
    text.resize(GetShortPathNameW(path.c_str(), text.data(), static_cast<DWORD>(text.size())));
    return text;
}

TEST(StartFolderOnWindows, StartedInItsOwnFolderTheProgramWorksInDocuments) {
    sopa::testing::ScratchDir restores_the_working_folder;
    const fs::path expected = shell_documents();
    ASSERT_TRUE(fs::is_directory(expected)) << expected;
    // As Explorer starts it, and as a console would with other spellings.
    const std::vector<std::wstring> spellings = {
        own_folder().wstring(), own_folder().wstring() + L"\\", short_name(own_folder())};
    for (const std::wstring& spelling : spellings) {
        ASSERT_TRUE(SetCurrentDirectoryW(spelling.c_str())) << fs::path(spelling);
        sopa::enter_start_folder();
        EXPECT_TRUE(fs::equivalent(fs::current_path(), expected))
            << "started in " << fs::path(spelling) << ", works in " << fs::current_path();
    }
}

TEST(StartFolderOnWindows, StartedInAnotherFolderTheProgramStaysThere) {
    sopa::testing::ScratchDir elsewhere;
    sopa::enter_start_folder();
    EXPECT_TRUE(fs::equivalent(fs::current_path(), elsewhere.path()));
}

#else

TEST(StartFolderOnLinux, TheProgramStaysEvenInItsOwnFolder) {
    sopa::testing::ScratchDir restores_the_working_folder;
    const fs::path own_folder = fs::read_symlink("/proc/self/exe").parent_path();
    fs::current_path(own_folder);
    sopa::enter_start_folder();
    EXPECT_EQ(fs::current_path(), own_folder);
}

#endif

}  // namespace
