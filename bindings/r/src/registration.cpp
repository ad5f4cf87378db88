// The package's native routines, registered so that R finds them by their
// C_ names from the namespace and by nothing else.
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "pending_likelihood.h"
#include "r_boundary.h"
#include "r_entry_points.h"

namespace {

// R's registration table takes every routine as one pointer type; the cast
// goes through void (*)(), the type that stands for any function.
template <class Function>
DL_FUNC routine(Function* f) {
    return reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(f));
}

const R_CallMethodDef call_methods[] = {
    {"fit_counts", routine(&quorvane_fit_counts), 4},
    {"score", routine(&quorvane_score), 4},
    {"fit_dense", routine(&quorvane_fit_dense), 9},
    {"fit_sparse", routine(&quorvane_fit_sparse), 12},
    {"level", routine(&quorvane_level), 1},
    {"profile", routine(&quorvane_profile), 2},
    {"profile_curve", routine(&quorvane_profile_curve), 4},
    {"interrupt_probe", routine(&quorvane_interrupt_probe), 2},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" void attribute_visible R_init_Quorvane(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, call_methods, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
    quorvane::r::make_constants();
    quorvane::r::register_pending_likelihood(dll);
}
