/* A C consumer of the installed library: estimates theta for a small data
   set and checks the worked-example score sign pattern. */
#include <math.h>
#include <stdio.h>

#include <quorvane.h>

int main(void) {
    const int32_t counts[12] = {0, 0, 0, 40, 0, 1, 0, 0, 30, 0, 0, 0};
    const double mu1 = 10.0, mu2 = 0.25, mu3 = 7.5;
    const int32_t n1 = 4, n2 = 4, n3 = 4;
    double s = 0.0, theta = 0.0;
    erste_Abl_func(&s, counts, 0.25, mu1, mu2, mu3, n1, n2, n3, 12);
    newton_Shape(counts, &mu1, &mu2, &mu3, &n1, &n2, &n3, &theta);
    printf("S(0.25) = %.6g, theta = %.6g (version %s)\n", s, theta, QUORVANE_VERSION_STRING);
    return (s < 0.0 && fabs(theta - 0.0875) < 0.001) ? 0 : 1;
}
