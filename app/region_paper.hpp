#pragma once

// The paper of the user's region: the one regional setting the program reads,
// once at start, so that its documents come on the sheet that a word
// processor's own new document has there (A4 in most of the world, US Letter
// in Mexico, the United States, much of Central America and the Caribbean,
// Colombia, Venezuela and Chile). It is the template's page, not a setting of
// the program's own.

#include "ooxml/paper.hpp"

namespace sopa {

/// The paper family of the user's region: on Windows the paper size of the
/// user's locale (LOCALE_IPAPERSIZE), on Linux the paper of LC_PAPER (as
/// LC_ALL, LC_PAPER and LANG name it); A4 wherever the system says nothing
/// usable.
ooxml::PaperFamily paper_family_of_region();

/// The family of a sheet of `width_mm` × `height_mm`, either way up: Letter
/// for the US sizes (Letter, Legal, Tabloid), A4 for any other.
ooxml::PaperFamily paper_family_of_sheet(int width_mm, int height_mm);

/// The family of a Windows paper size code (a DMPAPER_ value, which is what
/// LOCALE_IPAPERSIZE gives): Letter for the US sizes (1 Letter, 5 Legal and
/// the others measured in inches), A4 for any other (9 A4, 8 A3 ...).
ooxml::PaperFamily paper_family_of_windows_code(unsigned code);

}  // namespace sopa
