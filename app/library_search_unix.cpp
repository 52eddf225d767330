#include "app/library_search.hpp"

namespace sopa {

// The dynamic loader never looks in the working folder for a bare name.
void restrict_library_search() {}

}  // namespace sopa
