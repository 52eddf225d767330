// The paper family of the user's region as the system states it: on Linux
// from the locale the environment names for LC_PAPER, under Wine from the
// Windows user's region, which Wine takes from LC_ALL when the program starts.
// CTest makes es_MX.UTF-8 and es_ES.UTF-8 for the run and points LOCPATH at
// them (tests/app/make_locales.cmake).

#include "app/region_paper.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#ifdef _WIN32
#include <windows.h>

#include <array>
#else
#include <locale.h>
#endif

namespace sopa {
namespace {

using ooxml::PaperFamily;

const char* name_of(PaperFamily family) {
    return family == PaperFamily::letter ? "Letter" : "A4";
}

#ifdef _WIN32

// Registered once for each of these values of LC_ALL.
TEST(RegionPaper, IsTheWindowsUserRegionsPaper) {
    struct Case {
        const char* lc_all;
        PaperFamily family;
    };
    std::array<char, 64> value{};
    const DWORD length = GetEnvironmentVariableA("LC_ALL", value.data(), value.size());
    if (length == 0 || length >= value.size()) {
        GTEST_SKIP() << "run through CTest, which starts it under Wine with LC_ALL set";
    }
    const std::string lc_all(value.data(), length);
    // Wine takes C.UTF-8 for English (United States).
    for (const Case& c :
         {Case{"es_MX.UTF-8", PaperFamily::letter}, Case{"es_ES.UTF-8", PaperFamily::a4},
          Case{"C.UTF-8", PaperFamily::letter}}) {
        if (lc_all == c.lc_all) {
            EXPECT_STREQ(name_of(paper_family_of_region()), name_of(c.family)) << lc_all;
            return;
        }
    }
    GTEST_SKIP() << "no expected paper for LC_ALL=" << lc_all;
}

#else

// Sets or unsets one environment variable for the object's lifetime.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    ~ScopedVariable() { set(old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void set(const char* value) {
        if (value != nullptr) {
            setenv(name_, value, 1);
        } else {
            unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

bool have_locale(const char* name) {
    const locale_t locale = newlocale(LC_PAPER_MASK, name, nullptr);
    if (locale != nullptr) {
        freelocale(locale);
    }
    return locale != nullptr;
}

TEST(RegionPaper, IsThePaperOfTheLocaleNamedForLcPaper) {
    for (const char* name : {"es_MX.UTF-8", "es_ES.UTF-8"}) {
        if (!have_locale(name)) {
            GTEST_SKIP() << "the locale " << name << " is not installed: run through CTest, which "
                         << "makes it (document_region_locales) and sets LOCPATH";
        }
    }
    struct Case {
        const char* name;
        const char* lc_all;
        const char* lc_paper;
        const char* lang;
        PaperFamily family;
    };
    for (const Case& c : {
             Case{"Mexico", "es_MX.UTF-8", nullptr, nullptr, PaperFamily::letter},
             Case{"Spain", "es_ES.UTF-8", nullptr, nullptr, PaperFamily::a4},
             Case{"LC_ALL over LC_PAPER", "es_ES.UTF-8", "es_MX.UTF-8", nullptr, PaperFamily::a4},
             Case{"LC_PAPER over LANG", nullptr, "es_MX.UTF-8", "es_ES.UTF-8", PaperFamily::letter},
             Case{"LANG alone", nullptr, nullptr, "es_MX.UTF-8", PaperFamily::letter},
             Case{"C, whose paper is A4", "C.UTF-8", nullptr, nullptr, PaperFamily::a4},
             Case{"nothing set", nullptr, nullptr, nullptr, PaperFamily::a4},
             Case{"a locale that is not installed", "xx_YY.UTF-8", nullptr, nullptr,
                  PaperFamily::a4},
         }) {
        const ScopedVariable lc_all("LC_ALL", c.lc_all);
        const ScopedVariable lc_paper("LC_PAPER", c.lc_paper);
        const ScopedVariable lang("LANG", c.lang);
        EXPECT_STREQ(name_of(paper_family_of_region()), name_of(c.family)) << c.name;
    }
}

#endif

}  // namespace
}  // namespace sopa
