// Colour science and role rules ported from @material/material-color-utilities (Apache-2.0).
#include "material_color_scheme.h"

#include <QMetaProperty>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;
using Matrix3 = std::array<Vec3, 3>;

constexpr double kPi = std::numbers::pi;

// Applies the matrix to a column vector, despite the name `row`: component i of the result is row
// i of `m` times the vector. The matrices below are written for this order.
Vec3 multiply(const Vec3 &row, const Matrix3 &m) {
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

// std::fmod keeps the sign of its argument, so a negative remainder is turned once more: -30
// becomes 330, and 725 becomes 5.
double sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double signum(double x) {
    return x < 0 ? -1.0 : (x == 0 ? 0.0 : 1.0);
}

// --- sRGB, linear RGB (0..100) and L* -------------------------------------------------------

// `normalized` is an sRGB component in 0..1.
double linearized(double normalized) {
    // sRGB is a straight line near black and a power curve above it. 1.0 gives 100, while 0.5
    // gives only about 21.4.
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0
                                     : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

// An unrounded sRGB component in 0..255.
double trueDelinearized(double linear) {
    // Not clamped or rounded, because bisectToLimit() needs the fraction to find the 8-bit steps
    // around a value. delinearized() does both for a finished colour.
    const double normalized = linear / 100.0;
    const double encoded =
        normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return encoded * 255.0;
}

int delinearized(double linear) {
    return std::clamp(int(std::round(trueDelinearized(linear))), 0, 255);
}

QRgb argbFromLinrgb(const Vec3 &linrgb) {
    return qRgb(delinearized(linrgb[0]), delinearized(linrgb[1]), delinearized(linrgb[2]));
}

// Undoes labF(). The branch is chosen by the cube, since that is the value labF() compared with
// `e`; comparing `ft` itself would switch at another point and the two would no longer match.
double labInvf(double ft) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116.0 * ft - 16.0) / kappa;
}

double labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

// L* follows perceived lightness and Y the amount of light, both in 0..100. They agree at the ends
// but not between: L* 50 is a Y of about 18.4.
double yFromLstar(double lstar) {
    return 100.0 * labInvf((lstar + 16.0) / 116.0);
}

double lstarFromY(double y) {
    return labF(y / 100.0) * 116.0 - 16.0;
}

// Equal components make a grey, the only colour needed when hue and chroma play no part.
QRgb argbFromLstar(double lstar) {
    const int component = delinearized(yFromLstar(lstar));
    return qRgb(component, component, component);
}

// --- CAM16 under the standard viewing conditions (sRGB, D65, average surround) ---------------

struct ViewingConditions {
    // What CAM16 derives from the surroundings rather than from the colour, and so can be computed
    // once. `n` is the background's luminance relative to white, about 0.18 here, and `z` follows
    // from it.
    double n, aw, nbb, ncb, c, nc, z;
};

ViewingConditions makeDefaultViewingConditions() {
    const Vec3 whitePoint{95.047, 100.0, 108.883};
    // The light the eye is adapted to, from a mid-grey of L* 50: about 11.7.
    const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;

    const Vec3 rgbW = multiply(whitePoint, Matrix3{{{0.401288, 0.650173, -0.051461},
                                                    {-0.250268, 1.204414, 0.045854},
                                                    {-0.002079, 0.048952, 0.953127}}});
    // A surround of 2.0 makes `f` 1.0, which takes the first branch below at its upper end, so `c`
    // is 0.69.
    const double f = 0.8 + surround / 10.0;
    const double c =
        f >= 0.9 ? std::lerp(0.59, 0.69, (f - 0.9) * 10.0) : std::lerp(0.525, 0.59, (f - 0.8) * 10.0);
    // How far the eye discounts the colour of the light: 0 is not at all, 1 completely. Here it is
    // about 0.85.
    const double d =
        std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / whitePoint[1];
    const double nbb = 0.725 / std::pow(n, 0.2);

    // White's own response in each channel, adapted and then compressed towards 400. Their
    // weighted sum `aw` is the yardstick that lightness J is measured against.
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
        const double rgbD = d * (100.0 / rgbW[i]) + 1.0 - d;
        const double factor = std::pow(fl * rgbD * rgbW[i] / 100.0, 0.42);
        rgbA[i] = 400.0 * factor / (factor + 27.13);
    }
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    // The values go by position and must follow the field order. `nbb` fills both nbb and ncb, and
    // `f` fills nc.
    return {n, aw, nbb, nbb, c, f, 1.48 + std::sqrt(n)};
}

const ViewingConditions &viewingConditions() {
    // Computed on the first call and shared afterwards; C++ makes the initialisation of a local
    // static thread-safe.
    static const ViewingConditions conditions = makeDefaultViewingConditions();
    return conditions;
}

// --- HCT solver: the sRGB colour of a given hue, chroma and tone ------------------------------

constexpr Matrix3 kScaledDiscountFromLinrgb{{
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
}};

// The inverse of the matrix above, so the two must change together. Both already contain the
// adaptation to the viewing conditions, which is why chromaticAdaptation() takes none; other
// viewing conditions would need other matrices.
constexpr Matrix3 kLinrgbFromScaledDiscount{{
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
}};

// The shares of red, green and blue in luminance. They add up to 1, so white at 100, 100, 100 has
// a Y of 100.
constexpr Vec3 kYFromLinrgb{0.2126, 0.7152, 0.0722};

// The linear values at which an sRGB component crosses from one 8-bit value to the next.
const std::array<double, 255> &criticalPlanes() {
    static const auto planes = [] {
        std::array<double, 255> result;
        for (int i = 0; i < 255; ++i) {
            // Plane i lies halfway between the 8-bit values i and i + 1, which makes 255 planes
            // for 256 values.
            result[i] = linearized((i + 0.5) / 255.0);
        }
        return result;
    }();
    return planes;
}

// The four full turns added first make the argument positive for the angle differences used here,
// so std::fmod returns 0 up to 2 pi: -pi/2 becomes 3 pi/2.
double sanitizeRadians(double angle) {
    return std::fmod(angle + kPi * 8, kPi * 2);
}

// Compresses the size of a response towards 400 and puts the sign back afterwards, as a power of
// 0.42 is not defined for negative numbers.
double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    // An input beyond 400 would make the quotient negative and the power below not a number; it is
    // cut to 0 instead.
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// CAM16 hue angle in radians of a linear RGB colour.
double hueOf(const Vec3 &linrgb) {
    const Vec3 scaled = multiply(linrgb, kScaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(scaled[0]);
    const double gA = chromaticAdaptation(scaled[1]);
    const double bA = chromaticAdaptation(scaled[2]);
    // `a` runs from green to red and `b` from blue to yellow. std::atan2 returns -pi to pi, so
    // callers compare such hues through areInCyclicOrder() or bring them into range first.
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

// True when turning upwards from `a` meets `b` before `c`. Measuring both from `a` makes it work
// across zero: for 350, 10 and 40 degrees it compares 20 with 50. A plain comparison of the angles
// would fail there.
bool areInCyclicOrder(double a, double b, double c) {
    return sanitizeRadians(b - a) < sanitizeRadians(c - a);
}

// The point on the line from `source` to `target` whose component `axis` equals `coordinate`.
// Going from 0 to 100, coordinate 25 gives t = 0.25. The two must differ on that axis, or this
// divides by zero.
Vec3 setCoordinate(const Vec3 &source, double coordinate, const Vec3 &target, int axis) {
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

// The n-th of the 12 edges of the RGB cube intersected with the plane of luminance y.
std::optional<Vec3> nthVertex(double y, int n) {
    // Two components are fixed at a corner value and the third is solved from the luminance: red
    // for n 0..3, green for 4..7, blue for 8..11. For y = 50, n = 4 gives green 50 / 0.7152, about
    // 69.9, which lies on the edge. n = 0 would need red at about 235, so that edge is not cut.
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    const auto bounded = [](double x) { return 0.0 <= x && x <= 100.0; };
    Vec3 vertex;
    if (n < 4) {
        vertex = {(y - coordA * kYFromLinrgb[1] - coordB * kYFromLinrgb[2]) / kYFromLinrgb[0], coordA,
                  coordB};
        return bounded(vertex[0]) ? std::optional(vertex) : std::nullopt;
    }
    if (n < 8) {
        vertex = {coordB, (y - coordB * kYFromLinrgb[0] - coordA * kYFromLinrgb[2]) / kYFromLinrgb[1],
                  coordA};
        return bounded(vertex[1]) ? std::optional(vertex) : std::nullopt;
    }
    vertex = {coordA, coordB, (y - coordA * kYFromLinrgb[0] - coordB * kYFromLinrgb[1]) / kYFromLinrgb[2]};
    return bounded(vertex[2]) ? std::optional(vertex) : std::nullopt;
}

// The colours of one luminance form a polygon inside the RGB cube. This walks its corners and
// keeps the pair whose hues enclose the target most tightly, which gives the side of the polygon
// that the wanted hue crosses.
std::pair<Vec3, Vec3> bisectToSegment(double y, double targetHue) {
    Vec3 left{-1.0, -1.0, -1.0};
    Vec3 right = left;
    double leftHue = 0.0;
    double rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; ++n) {
        const std::optional<Vec3> mid = nthVertex(y, n);
        if (!mid) {
            continue;
        }
        const double midHue = hueOf(*mid);
        if (!initialized) {
            // The first corner serves as both ends, so the range is the full circle of hues.
            left = right = *mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        // While both ends are the same corner the order test is false for any hue, so `uncut` lets
        // the second corner in. From then on only corners inside the current range can narrow it.
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = *mid;
                rightHue = midHue;
            } else {
                left = *mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

// The most chromatic colour of the given luminance and hue inside the sRGB gamut.
Vec3 bisectToLimit(double y, double targetHue) {
    // Starts from the polygon side that contains the hue and shortens it axis by axis, until its
    // ends lie between neighbouring 8-bit steps. Any point left on it then gives nearly the same
    // colour.
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; ++axis) {
        // Nothing to narrow on this axis, and setCoordinate() would divide by zero.
        if (left[axis] == right[axis]) {
            continue;
        }
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            // Rounding outwards puts the two planes around the segment. The extremes are -1 for a
            // component of 0 and 255 for one of 255, so a plane strictly between them is a valid
            // index into criticalPlanes().
            lPlane = int(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = int(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        // The planes are at most 256 apart, and eight halvings bring 256 down to 1.
        for (int i = 0; i < 8 && std::abs(rPlane - lPlane) > 1; ++i) {
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const Vec3 mid = setCoordinate(left, criticalPlanes()[mPlane], right, axis);
            const double midHue = hueOf(mid);
            // The same choice as in bisectToSegment(): keep the half whose hues contain the
            // target. Only the left hue has to be remembered for the test.
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

// Newton's method on J; nothing when the exact colour lies outside the sRGB gamut.
std::optional<QRgb> findResultByJ(double hueRadians, double chroma, double y) {
    const ViewingConditions &vc = viewingConditions();
    // A first guess from luminance alone, about 47 for mid-grey; the rounds below correct it. The
    // factors up to the loop depend only on hue and viewing conditions, so they are computed once.
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; ++round) {
        const double jNormalized = j / 100.0;
        // Without chroma or lightness the division is skipped, and `t` and `gamma` become 0, which
        // means a grey.
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        // Runs CAM16 backwards: `gamma` is the distance from grey in the direction of the hue.
        // Together with the achromatic part `p2` it gives the three adapted responses, which are
        // then turned back into linear RGB.
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const Vec3 linrgb = multiply(
            {inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA), inverseChromaticAdaptation(bA)},
            kLinrgbFromScaledDiscount);
        // A negative component cannot be shown in sRGB. Giving up here sends solveHct() to the
        // search along the gamut's edge.
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) {
            return std::nullopt;
        }
        const double fnj =
            kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) {
            return std::nullopt;
        }
        // Close enough, or the fifth and last round, whose result is taken as it is. The slack
        // above 100 forgives rounding errors near white, and delinearized() clamps them.
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) {
                return std::nullopt;
            }
            return argbFromLinrgb(linrgb);
        }
        // Luminance grows roughly with the square of J, so its slope is taken as 2 * fnj / j. When
        // `fnj` is twice the wanted `y`, J drops by a quarter.
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return std::nullopt;
}

QRgb solveHct(double hueDegrees, double chroma, double lstar) {
    // Without chroma, or at black and white, the hue makes no difference and the tone alone
    // decides.
    if (chroma < 0.0001 || lstar < 0.0001 || lstar > 99.9999) {
        return argbFromLstar(lstar);
    }
    const double hueRadians = sanitizeDegrees(hueDegrees) / 180.0 * kPi;
    const double y = yFromLstar(lstar);
    if (const std::optional<QRgb> exact = findResultByJ(hueRadians, chroma, y)) {
        return *exact;
    }
    // The wanted chroma does not exist at this hue and tone. Hue and tone are kept and chroma is
    // given up, so contrast computed from tones still holds.
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

double hueDegreesOf(QRgb argb) {
    const Vec3 linrgb{linearized(qRed(argb) / 255.0), linearized(qGreen(argb) / 255.0),
                      linearized(qBlue(argb) / 255.0)};
    return sanitizeDegrees(hueOf(linrgb) * 180.0 / kPi);
}

// --- Contrast between tones ---------------------------------------------------------------------

double ratioOfYs(double y1, double y2) {
    // The 5.0 added to both sides limits the ratio to 1..21 for Y in 0..100: white on black is 105
    // / 5.
    const double lighter = std::max(y1, y2);
    const double darker = lighter == y2 ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}

double ratioOfTones(double toneA, double toneB) {
    return ratioOfYs(yFromLstar(std::clamp(toneA, 0.0, 100.0)), yFromLstar(std::clamp(toneB, 0.0, 100.0)));
}

// The darkest tone lighter than `tone` with that contrast ratio, or -1 when there is none.
double lighterTone(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double darkY = yFromLstar(tone);
    // Solves the contrast formula for the lighter side. On black with a ratio of 4.5, Y must be
    // 17.5, which is L* 48.9 and with the margin below 49.3.
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    if (realContrast < ratio && std::abs(realContrast - ratio) > 0.04) {
        return -1.0;
    }
    // The 0.4 leaves some room above the exact ratio. A result over 100 means that even white is
    // not light enough.
    const double result = lstarFromY(lightY) + 0.4;
    return result < 0 || result > 100 ? -1.0 : result;
}

// The lightest tone darker than `tone` with that contrast ratio, or -1 when there is none.
double darkerTone(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double lightY = yFromLstar(tone);
    // The same formula solved for the darker side: under white with a ratio of 4.5, Y is about
    // 18.3 and the tone about 49.5. When even black is too light, the result falls below 0 and
    // becomes -1.
    const double darkY = (lightY + 5.0) / ratio - 5.0;
    const double realContrast = ratioOfYs(lightY, darkY);
    if (realContrast < ratio && std::abs(realContrast - ratio) > 0.04) {
        return -1.0;
    }
    const double result = lstarFromY(darkY) - 0.4;
    return result < 0 || result > 100 ? -1.0 : result;
}

bool tonePrefersLightForeground(double tone) {
    // Rounded first, so 59.4 still takes light content and 59.5 does not.
    return std::round(tone) < 60.0;
}

// A tone on `bgTone` whose contrast ratio comes as close to `ratio` as possible.
double foregroundTone(double bgTone, double ratio) {
    const double lighterSafe = lighterTone(bgTone, ratio);
    const double darkerSafe = darkerTone(bgTone, ratio);
    // Where the ratio cannot be reached, white or black stands in as the best that side can offer.
    const double lighter = lighterSafe < 0.0 ? 100.0 : lighterSafe;
    const double darker = darkerSafe < 0.0 ? 0.0 : darkerSafe;
    const double lighterRatio = ratioOfTones(lighter, bgTone);
    const double darkerRatio = ratioOfTones(darker, bgTone);
    if (tonePrefersLightForeground(bgTone)) {
        // When both sides miss the ratio by nearly the same amount, the lighter one wins, so that
        // a tiny difference does not flip the content to dark.
        const bool negligibleDifference =
            std::abs(lighterRatio - darkerRatio) < 0.1 && lighterRatio < ratio && darkerRatio < ratio;
        return lighterRatio >= ratio || lighterRatio >= darkerRatio || negligibleDifference ? lighter
                                                                                            : darker;
    }
    return darkerRatio >= ratio || darkerRatio >= lighterRatio ? darker : lighter;
}

// --- Tonal palettes and the role rules --------------------------------------------------------

struct TonalPalette {
    // One hue and chroma at every lightness. Where sRGB cannot hold the chroma at a tone,
    // solveHct() returns a duller colour of the same hue and tone.
    double hue = 0;
    double chroma = 0;

    QRgb tone(double t) const { return solveHct(hue, chroma, t); }
};

// The values index SchemeBuilder's `_palettes`, so both must keep the same order.
enum class Palette { Primary, Secondary, Tertiary, Neutral, NeutralVariant, Error };

using RoleField = QColor MaterialColorScheme::*;

// Two roles whose tones stay at least `delta` apart, e.g. a container and its accent.
struct ToneDeltaPair {
    RoleField roleA;
    RoleField roleB;
    double delta;
    bool aIsNearer; // to the background; "lighter" pairs are nearer in light mode only
    // Whether both roles leave tones 50..59 together, or only the one that is in them.
    bool stayTogether;
};

// Only field, palette and tone are required; the defaults let a row in the table end early. A role
// without a background keeps its tone as written.
struct RoleRule {
    RoleRule(RoleField field, Palette palette, double tone, bool isBackground = false,
             RoleField background = nullptr, double minContrast = 1.0, RoleField secondBackground = nullptr,
             std::optional<ToneDeltaPair> pair = {})
        : field(field)
        , palette(palette)
        , tone(tone)
        , isBackground(isBackground)
        , background(background)
        , minContrast(minContrast)
        , secondBackground(secondBackground)
        , pair(pair) {}

    RoleField field;
    Palette palette;
    double tone;
    bool isBackground;
    RoleField background;
    double minContrast; // against `background`, at standard contrast
    RoleField secondBackground;
    std::optional<ToneDeltaPair> pair;
};

using S = MaterialColorScheme;

// One row per role: palette, tone (light, dark), whether content sits on it, what it sits on,
// the contrast ratio it needs there, a second background, and the pair it belongs to.
std::vector<RoleRule> roleRules(bool dark) {
    const auto t = [dark](double light, double darkTone) { return dark ? darkTone : light; };
    // The surface that is hardest to stand out from: the lightest one (24) for light content in
    // dark mode, the darkest (87) for dark content in light mode. Content readable there is
    // readable on the other surface roles too.
    const RoleField highestSurface = dark ? &S::surfaceBright : &S::surfaceDim;
    const auto nearer = [](RoleField container, RoleField accent) {
        return ToneDeltaPair{container, accent, 10, true, false};
    };
    // The nearer role changes with the mode, but the outcome does not: the fixed role stays the
    // lighter one, 90 against 80 in both modes.
    const auto lighter = [dark](RoleField fixed, RoleField fixedDim) {
        return ToneDeltaPair{fixed, fixedDim, 10, !dark, true};
    };
    using enum Palette;
    return {
        {&S::background, Neutral, t(98, 6), true},
        {&S::onBackground, Neutral, t(10, 90), false, &S::background, 3},
        {&S::surface, Neutral, t(98, 6), true},
        {&S::surfaceDim, Neutral, t(87, 6), true},
        {&S::surfaceBright, Neutral, t(98, 24), true},
        {&S::surfaceContainerLowest, Neutral, t(100, 4), true},
        {&S::surfaceContainerLow, Neutral, t(96, 10), true},
        {&S::surfaceContainer, Neutral, t(94, 12), true},
        {&S::surfaceContainerHigh, Neutral, t(92, 17), true},
        {&S::surfaceContainerHighest, Neutral, t(90, 22), true},
        {&S::onSurface, Neutral, t(10, 90), false, highestSurface, 7},
        {&S::surfaceVariant, NeutralVariant, t(90, 30), true},
        {&S::onSurfaceVariant, NeutralVariant, t(30, 80), false, highestSurface, 4.5},
        {&S::inverseSurface, Neutral, t(20, 90), true},
        {&S::inverseOnSurface, Neutral, t(95, 20), false, &S::inverseSurface, 7},
        {&S::outline, NeutralVariant, t(50, 60), false, highestSurface, 3},
        {&S::outlineVariant, NeutralVariant, t(80, 30), false, highestSurface, 1},
        {&S::shadow, Neutral, 0},
        {&S::scrim, Neutral, 0},
        {&S::surfaceTint, Primary, t(40, 80), true},

        {&S::primary, Primary, t(40, 80), true, highestSurface, 4.5, nullptr,
         nearer(&S::primaryContainer, &S::primary)},
        {&S::onPrimary, Primary, t(100, 20), false, &S::primary, 7},
        {&S::primaryContainer, Primary, t(90, 30), true, highestSurface, 1, nullptr,
         nearer(&S::primaryContainer, &S::primary)},
        {&S::onPrimaryContainer, Primary, t(30, 90), false, &S::primaryContainer, 4.5},
        {&S::inversePrimary, Primary, t(80, 40), false, &S::inverseSurface, 4.5},

        {&S::secondary, Secondary, t(40, 80), true, highestSurface, 4.5, nullptr,
         nearer(&S::secondaryContainer, &S::secondary)},
        {&S::onSecondary, Secondary, t(100, 20), false, &S::secondary, 7},
        {&S::secondaryContainer, Secondary, t(90, 30), true, highestSurface, 1, nullptr,
         nearer(&S::secondaryContainer, &S::secondary)},
        {&S::onSecondaryContainer, Secondary, t(30, 90), false, &S::secondaryContainer, 4.5},

        {&S::tertiary, Tertiary, t(40, 80), true, highestSurface, 4.5, nullptr,
         nearer(&S::tertiaryContainer, &S::tertiary)},
        {&S::onTertiary, Tertiary, t(100, 20), false, &S::tertiary, 7},
        {&S::tertiaryContainer, Tertiary, t(90, 30), true, highestSurface, 1, nullptr,
         nearer(&S::tertiaryContainer, &S::tertiary)},
        {&S::onTertiaryContainer, Tertiary, t(30, 90), false, &S::tertiaryContainer, 4.5},

        {&S::error, Error, t(40, 80), true, highestSurface, 4.5, nullptr,
         nearer(&S::errorContainer, &S::error)},
        {&S::onError, Error, t(100, 20), false, &S::error, 7},
        {&S::errorContainer, Error, t(90, 30), true, highestSurface, 1, nullptr,
         nearer(&S::errorContainer, &S::error)},
        {&S::onErrorContainer, Error, t(30, 90), false, &S::errorContainer, 4.5},

        {&S::primaryFixed, Primary, 90, true, highestSurface, 1, nullptr,
         lighter(&S::primaryFixed, &S::primaryFixedDim)},
        {&S::primaryFixedDim, Primary, 80, true, highestSurface, 1, nullptr,
         lighter(&S::primaryFixed, &S::primaryFixedDim)},
        {&S::onPrimaryFixed, Primary, 10, false, &S::primaryFixedDim, 7, &S::primaryFixed},
        {&S::onPrimaryFixedVariant, Primary, 30, false, &S::primaryFixedDim, 4.5, &S::primaryFixed},

        {&S::secondaryFixed, Secondary, 90, true, highestSurface, 1, nullptr,
         lighter(&S::secondaryFixed, &S::secondaryFixedDim)},
        {&S::secondaryFixedDim, Secondary, 80, true, highestSurface, 1, nullptr,
         lighter(&S::secondaryFixed, &S::secondaryFixedDim)},
        {&S::onSecondaryFixed, Secondary, 10, false, &S::secondaryFixedDim, 7, &S::secondaryFixed},
        {&S::onSecondaryFixedVariant, Secondary, 30, false, &S::secondaryFixedDim, 4.5, &S::secondaryFixed},

        {&S::tertiaryFixed, Tertiary, 90, true, highestSurface, 1, nullptr,
         lighter(&S::tertiaryFixed, &S::tertiaryFixedDim)},
        {&S::tertiaryFixedDim, Tertiary, 80, true, highestSurface, 1, nullptr,
         lighter(&S::tertiaryFixed, &S::tertiaryFixedDim)},
        {&S::onTertiaryFixed, Tertiary, 10, false, &S::tertiaryFixedDim, 7, &S::tertiaryFixed},
        {&S::onTertiaryFixedVariant, Tertiary, 30, false, &S::tertiaryFixedDim, 4.5, &S::tertiaryFixed},
    };
}

// Resolves the role table into colours. A role's tone may depend on the tone of its background,
// which is worked out by the same functions in turn, so backgrounds must not refer to each other
// in a circle, or the recursion would never end.
class SchemeBuilder {
public:
    // Only the seed's hue is used; each palette sets its own chroma. The tertiary hue is 60
    // degrees further on, so 330 becomes 30, and the error palette does not depend on the seed at
    // all.
    SchemeBuilder(double seedHue, bool dark)
        : _dark(dark)
        , _rules(roleRules(dark))
        , _palettes{TonalPalette{seedHue, 36.0},
                    TonalPalette{seedHue, 16.0},
                    TonalPalette{sanitizeDegrees(seedHue + 60.0), 24.0},
                    TonalPalette{seedHue, 6.0},
                    TonalPalette{seedHue, 8.0},
                    TonalPalette{25.0, 84.0}} {}

    MaterialColorScheme build() const {
        MaterialColorScheme scheme;
        for (const RoleRule &rule : _rules) {
            scheme.*rule.field = QColor(_palettes[int(rule.palette)].tone(tone(rule)));
        }
        return scheme;
    }

private:
    const RoleRule &rule(RoleField field) const {
        // The result is dereferenced unchecked: every role named as a background or in a pair
        // needs a row of its own in the table.
        return *std::find_if(_rules.begin(), _rules.end(),
                             [field](const RoleRule &r) { return r.field == field; });
    }

    double tone(RoleField field) const { return tone(rule(field)); }

    double tone(const RoleRule &role) const { return role.pair ? pairedTone(role) : singleTone(role); }

    // The tone of one role of a pair: both meet their contrast first, then the farther one
    // moves away (or the nearer one back) until they are `delta` apart.
    double pairedTone(const RoleRule &role) const {
        const ToneDeltaPair &pair = *role.pair;
        const RoleRule &nearer = rule(pair.aIsNearer ? pair.roleA : pair.roleB);
        const RoleRule &farther = rule(pair.aIsNearer ? pair.roleB : pair.roleA);
        // The farther role moves away from the background: lighter in dark mode, darker in light
        // mode. Multiplying a difference by this makes "far enough" a positive number in both.
        const double expansionDir = _dark ? 1 : -1;
        double nTone = nearer.tone;
        double fTone = farther.tone;

        // This role's background is used for both members of the pair, so both rows must name the
        // same one. build() calls this once for each member, and the two calls then agree.
        if (role.background) {
            const double bgTone = tone(role.background);
            // The table's tone stays when it has enough contrast: in light mode primary at 40 on
            // surfaceDim at 87 has about 4.6 and needs 4.5.
            if (ratioOfTones(bgTone, nTone) < nearer.minContrast) {
                nTone = foregroundTone(bgTone, nearer.minContrast);
            }
            if (ratioOfTones(bgTone, fTone) < farther.minContrast) {
                fTone = foregroundTone(bgTone, farther.minContrast);
            }
        }

        if ((fTone - nTone) * expansionDir < pair.delta) {
            // The clamp can eat up part of the distance, and then the nearer tone gives way. In
            // dark mode with a nearer tone of 95 and a delta of 10, the farther one stops at 100
            // and the nearer one goes back to 90.
            fTone = std::clamp(nTone + pair.delta * expansionDir, 0.0, 100.0);
            if ((fTone - nTone) * expansionDir < pair.delta) {
                nTone = std::clamp(fTone - pair.delta * expansionDir, 0.0, 100.0);
            }
        }

        // Tones 50..59 work with neither light nor dark content: leave that zone.
        const auto leaveAwkwardZone = [&] {
            // The nearer tone goes to the edge of the zone and the farther one at least `delta`
            // beyond it: 60 and 70 in dark mode, 49 and 39 in light mode.
            nTone = expansionDir > 0 ? 60 : 49;
            fTone = expansionDir > 0 ? std::max(fTone, nTone + pair.delta * expansionDir)
                                     : std::min(fTone, nTone + pair.delta * expansionDir);
        };
        if (50 <= nTone && nTone < 60) {
            leaveAwkwardZone();
        } else if (50 <= fTone && fTone < 60) {
            if (pair.stayTogether) {
                leaveAwkwardZone();
            } else {
                fTone = expansionDir > 0 ? 60 : 49;
            }
        }
        return role.field == nearer.field ? nTone : fTone;
    }

    double singleTone(const RoleRule &role) const {
        double answer = role.tone;
        if (!role.background) {
            return answer;
        }
        const double bgTone = tone(role.background);
        const double desiredRatio = role.minContrast;
        // The table's tone is only a wish. In light mode onPrimary at 100 on primary at 40 has
        // about 6.5 where 7 is wanted; no tone reaches that, and foregroundTone() returns 100 as
        // the closest.
        if (ratioOfTones(bgTone, answer) < desiredRatio) {
            answer = foregroundTone(bgTone, desiredRatio);
        }
        if (role.isBackground && 50 <= answer && answer < 60) {
            answer = ratioOfTones(49, bgTone) >= desiredRatio ? 49 : 60;
        }
        if (!role.secondBackground) {
            return answer;
        }

        // Content on two backgrounds must stand out from both.
        const double bgTone1 = bgTone;
        const double bgTone2 = tone(role.secondBackground);
        const double upper = std::max(bgTone1, bgTone2);
        const double lower = std::min(bgTone1, bgTone2);
        // In the fixed roles the table's tone usually passes: 10 on 80 has a ratio of about 10,
        // and on 90 even more.
        if (ratioOfTones(upper, answer) >= desiredRatio && ratioOfTones(lower, answer) >= desiredRatio) {
            return answer;
        }
        // Lighter than the lighter background, or darker than the darker one: either clears both
        // at once. -1 means there is no such tone.
        const double lightOption = lighterTone(upper, desiredRatio);
        const double darkOption = darkerTone(lower, desiredRatio);
        if (tonePrefersLightForeground(bgTone1) || tonePrefersLightForeground(bgTone2)) {
            return lightOption < 0 ? 100 : lightOption;
        }
        // Exactly one option exists, so it is taken. With both or neither, the dark side is used
        // below, down to black.
        if ((lightOption != -1) != (darkOption != -1)) {
            return lightOption != -1 ? lightOption : darkOption;
        }
        return darkOption < 0 ? 0 : darkOption;
    }

    bool _dark;
    std::vector<RoleRule> _rules;
    std::array<TonalPalette, 6> _palettes;
};

} // namespace

MaterialColorScheme MaterialColorScheme::fromSeed(QColor seed, bool dark) {
    // rgb() leaves out the seed's alpha, so a translucent seed gives the same scheme as an opaque
    // one.
    return SchemeBuilder(hueDegreesOf(seed.rgb()), dark).build();
}

QColor MaterialColorScheme::role(QStringView name) const {
    // Looks the role up among the gadget's declared properties. The text is converted first
    // because Qt expects a null-terminated string, which a QStringView need not be. An unknown
    // name gives an invalid colour.
    const int index = staticMetaObject.indexOfProperty(name.toUtf8().constData());
    return index < 0 ? QColor() : staticMetaObject.property(index).readOnGadget(this).value<QColor>();
}
