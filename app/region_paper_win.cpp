#include <windows.h>

#include "app/region_paper.hpp"
#include "app/region_paper_p.hpp"

namespace sopa::detail {

std::optional<ooxml::PaperFamily> system_paper_family() {
    // With LOCALE_RETURN_NUMBER the value comes as a DWORD in the buffer,
    // whose size is counted in characters.
    DWORD code = 0;
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_RETURN_NUMBER,
                        reinterpret_cast<LPWSTR>(&code), sizeof code / sizeof(WCHAR)) == 0 ||
        code == 0) {
        return std::nullopt;
    }
    return paper_family_of_windows_code(code);
}

}  // namespace sopa::detail
