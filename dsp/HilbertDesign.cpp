#include "HilbertDesign.h"

#include <cmath>

namespace dvx
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The nome q of the elliptic modulus that belongs to a half-band filter whose transition band, as a fraction
// of the sample rate, is `transition`; the series is the usual one, exact to double precision here.
void ellipticParameters (double transition, double& k, double& q) noexcept
{
    k = std::tan ((1.0 - 2.0 * transition) * pi / 4.0);
    k *= k;
    const double root = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - root) / (1.0 + root);
    const double e4 = e * e * e * e;
    q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));
}

// The theta-function sums of the pole positions; both converge within a few terms for q well below 1.
double numeratorSum (double q, int order, int c) noexcept
{
    double sum = 0.0, term = 0.0, sign = 1.0;
    for (int i = 0; i == 0 || std::abs (term) > 1.0e-100; ++i, sign = -sign)
    {
        term = sign * std::pow (q, i * (i + 1)) * std::sin ((2 * i + 1) * c * pi / order);
        sum += term;
    }
    return sum;
}

double denominatorSum (double q, int order, int c) noexcept
{
    double sum = 0.0, term = 0.0, sign = -1.0;
    for (int i = 1; i == 1 || std::abs (term) > 1.0e-100; ++i, sign = -sign)
    {
        term = sign * std::pow (q, i * i) * std::cos (2 * i * c * pi / order);
        sum += term;
    }
    return sum;
}
} // namespace

void designHilbertPair (double* coefficients, int count, double lowEdgeHz, double sampleRate) noexcept
{
    double k = 0.0, q = 0.0;
    ellipticParameters (2.0 * lowEdgeHz / sampleRate, k, q);

    const int order = 2 * count + 1;
    for (int index = 0; index < count; ++index)
    {
        const int c = index + 1;
        const double w =
            numeratorSum (q, order, c) * std::pow (q, 0.25) / (denominatorSum (q, order, c) + 0.5);
        const double w2 = w * w;
        const double x = std::sqrt ((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        coefficients[index] = (1.0 - x) / (1.0 + x);
    }
}
} // namespace dvx
