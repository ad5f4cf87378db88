/*
 * A consumer of the released library as a C program links it: through the
 * header and an import library (Quorvane.lib for an MSVC-style link, the
 * shared library's linker name on Linux), with no loader of its own. It
 * prints the bit pattern of each result on a few known data sets, one line
 * each, so that the Windows zip (under Wine) and the Linux packages can be
 * compared byte for byte.
 *
 * On Windows it is built without any C runtime (Debian has no MSVC CRT
 * libraries): its own entry point, and only KERNEL32's GetStdHandle,
 * WriteFile and ExitProcess, through an import library made from a .def:
 *
 *   clang --target=i686-pc-windows-msvc -ffreestanding -fno-stack-protector
 *         -mno-stack-arg-probe -msse2 -mfpmath=sse -O1 -c bits_consumer.c
 *   lld-link /subsystem:console /entry:consumer_entry /nodefaultlib
 *            bits_consumer.obj Quorvane.lib kernel32.lib
 */
#include <quorvane.h>

#ifdef _WIN32
typedef void *HANDLE;
__declspec(dllimport) HANDLE __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(HANDLE file, const void *data, unsigned long size,
                                              unsigned long *written, void *overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);
/* The MSVC runtime defines this for every program that uses floating point;
 * without the runtime the program defines it itself. */
int _fltused = 0;
#define STD_OUTPUT_HANDLE ((unsigned long)-11)
static void write_out(const char *text, unsigned long size) {
    unsigned long written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, size, &written, 0);
}
#else
#include <unistd.h>
static void write_out(const char *text, unsigned long size) {
    if (write(1, text, size) < 0) _exit(1);
}
#endif

/* One line: the name, a blank, the 16 hex digits of the double's bits. */
static void print_bits(const char *name, double value) {
    union { double d; uint32_t w[2]; } bits;
    char line[96];
    unsigned long n = 0;
    int i;
    bits.d = value;
    while (*name && n < 64) line[n++] = *name++;
    line[n++] = ' ';
    for (i = 0; i < 16; ++i) {
        const uint32_t word = bits.w[i < 8 ? 1 : 0];  /* little-endian: high word second */
        const uint32_t digit = (word >> (28 - 4 * (i % 8))) & 15u;
        line[n++] = (char)(digit < 10 ? '0' + digit : 'a' + digit - 10);
    }
    line[n++] = '\n';
    write_out(line, n);
}

struct data_set {
    const char *name;
    const int32_t *counts;
    int32_t sizes[3];
};

/* R's warpbreaks, breaks by tension L, M, H. */
static const int32_t warpbreaks[54] = {
    26, 30, 54, 25, 70, 52, 51, 26, 67, 27, 14, 29, 19, 29, 31, 41, 20, 44,
    18, 21, 29, 17, 12, 18, 35, 30, 36, 42, 26, 19, 16, 39, 28, 21, 39, 29,
    36, 21, 24, 18, 10, 43, 28, 15, 26, 20, 21, 24, 17, 13, 15, 15, 16, 28};
/* Sparse counts with very unequal means. */
static const int32_t sparse[12] = {0, 0, 0, 40, 0, 1, 0, 0, 30, 0, 0, 0};
/* Less spread than a Poisson: no overdispersion, theta = +inf. */
static const int32_t even[12] = {5, 5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7};

static const struct data_set data_sets[] = {
    {"warpbreaks", warpbreaks, {18, 18, 18}},
    {"sparse", sparse, {4, 4, 4}},
    {"even", even, {4, 4, 4}},
};
static const double thetas[] = {0.01, 0.25, 2.5, 9.0};

static int run(void) {
    char name[64];
    unsigned s, t, k;
    for (s = 0; s < sizeof data_sets / sizeof data_sets[0]; ++s) {
        const struct data_set *d = &data_sets[s];
        double mu[3];
        double theta;
        int32_t first = 0;
        unsigned n = 0;
        for (k = 0; k < 3; ++k) {
            int32_t i, sum = 0;
            for (i = 0; i < d->sizes[k]; ++i) sum += d->counts[first + i];
            mu[k] = (double)sum / (double)d->sizes[k];
            first += d->sizes[k];
        }
        newton_Shape(d->counts, &mu[0], &mu[1], &mu[2], &d->sizes[0], &d->sizes[1], &d->sizes[2],
                     &theta);
        while (d->name[n]) { name[n] = d->name[n]; ++n; }
        name[n] = '\0';
        print_bits(name, theta);
        for (t = 0; t < sizeof thetas / sizeof thetas[0]; ++t) {
            double score;
            erste_Abl_func(&score, d->counts, thetas[t], mu[0], mu[1], mu[2], d->sizes[0],
                           d->sizes[1], d->sizes[2], first);
            name[n] = ':';
            name[n + 1] = (char)('0' + t);
            name[n + 2] = '\0';
            print_bits(name, score);
        }
    }
    return 0;
}

#ifdef _WIN32
void consumer_entry(void) { ExitProcess((unsigned)run()); }
#else
int main(void) { return run(); }
#endif
