// The registration of the package's .Call routines with R. It lives at the
// top of src/ so that R builds the package from the objects listed in
// Makevars, the other sources being in the folders of their layers.
#include <R_ext/Rdynload.h>

#include "r_interface/calls.h"

// R stores every routine as DL_FUNC; the detour through void (*)() is the
// cast that compilers accept between unrelated function types.
static const R_CallMethodDef CallEntries[] = {
    {"_Korvanix_distance",
     reinterpret_cast<DL_FUNC>(reinterpret_cast<void (*)()>(&_Korvanix_distance)), 5},
    {NULL, NULL, 0}};

extern "C" void R_init_Korvanix(DllInfo* dll) {
    R_registerRoutines(dll, NULL, CallEntries, NULL, NULL);
    R_useDynamicSymbols(dll, FALSE);
}
