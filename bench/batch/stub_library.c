/* A stand-in for the library with the same two functions and no arithmetic:
 * run under it, `quorvane batch` does everything but estimating (reading,
 * parsing, summing, the threads, formatting, writing), so its time is the
 * batch's own overhead. The values are chosen so that every output field is
 * formatted in full: a theta with 16 significant digits, a negative slope
 * for the standard error. */
#include <stdint.h>

#if defined(_WIN32)
#  define STUB_EXPORT __declspec(dllexport)
#else
#  define STUB_EXPORT __attribute__((visibility("default")))
#endif

STUB_EXPORT void erste_Abl_func(double *out, const int32_t *counts, double theta, double mu1,
                                double mu2, double mu3, int32_t size1, int32_t size2,
                                int32_t size3, int32_t total) {
    (void)counts; (void)mu1; (void)mu2; (void)mu3; (void)size1; (void)size2; (void)size3;
    (void)total;
    *out = -0.7310585786300049 * theta;
}

STUB_EXPORT void newton_Shape(const int32_t *counts, const double *mu1, const double *mu2,
                              const double *mu3, const int32_t *size1, const int32_t *size2,
                              const int32_t *size3, double *result) {
    (void)mu2; (void)mu3; (void)size1; (void)size2; (void)size3;
    *result = 1.2345678901234567 + *mu1 + counts[0];
}
