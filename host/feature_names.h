// Feature names (the row names of a matrix: gene IDs, taxa) as every front
// end reports them. Names that repeat are kept as given, in input order, and
// said once, the same way by the command line (a note on standard error), R
// (a warning) and Python (a warning): a matrix with a repeated gene symbol is
// common and estimable, but a silent duplicate (or a silent renaming) lets
// two rows be confused downstream.
#ifndef QUORVANE_HOST_FEATURE_NAMES_H
#define QUORVANE_HOST_FEATURE_NAMES_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quorvane::host {

// "" when the n names name_at(0 .. n-1) are distinct (empty names are not
// compared); else "2 feature names repeat, first 'g1' (rows 3 and 7); every
// row is estimated and named as given". Rows are 1-based. The views name_at
// returns must stay valid for the call. Costs one hash per name.
std::string repeated_names_note(std::size_t n,
                                const std::function<std::string_view(std::size_t)>& name_at);

}  // namespace quorvane::host

#endif
