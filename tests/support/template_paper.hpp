#pragma once

#include "ooxml/document.hpp"

namespace sopa::testing {

/// Makes `family` the writer's template paper for the object's lifetime and
/// then puts back the one before: the one way a test or a fuzz target takes
/// another paper than the template's A4.
class ScopedTemplatePaper {
  public:
    explicit ScopedTemplatePaper(ooxml::PaperFamily family) : previous_(ooxml::template_paper()) {
        ooxml::set_template_paper(family);
    }
    ~ScopedTemplatePaper() { ooxml::set_template_paper(previous_); }
    ScopedTemplatePaper(const ScopedTemplatePaper&) = delete;
    ScopedTemplatePaper& operator=(const ScopedTemplatePaper&) = delete;

  private:
    ooxml::PaperFamily previous_;
};

}  // namespace sopa::testing
