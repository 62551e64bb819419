/*
 * Turns numbers into text by working on decimal digits rather than on the binary value.
 * roundedDigits prints a double to 15 significant digits, rounds that string by hand and returns
 * bare digits; fixed then places the point, the commas and the sign. The public functions only
 * choose decimals and grouping for fixed, or pass integers to twoDigits.
 */
#include "platform/engine/format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ks {

namespace {

// Decimal rounding on the value's first 15 significant digits, so 2.675 reads "2.68" as a player expects,
// although the nearest double is 2.67499999…
std::string roundedDigits(double v, int decimals, bool& negative) {
    negative = std::signbit(v);
    double a = std::fabs(v);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", a);  // d.dddddddddddddde±XX
    std::string digits;
    digits.push_back(buf[0]);
    const char* p = buf + 2;
    while (*p && *p != 'e') digits.push_back(*p++);
    // For 2.675 with two decimals the digits start 2675, exp is 0 and keep is 3: "267" stays and
    // the next digit, 5, rounds it up to "268".
    int exp = std::atoi(p + 1);
    // The value is 0.<digits> × 10^(exp + 1); keep the digits down to 10^-decimals.
    int keep = exp + 1 + decimals;
    std::string kept;
    bool roundUp = false;
    if (keep < 0) {
        kept = "0";
    } else if (keep >= static_cast<int>(digits.size())) {
        kept = digits + std::string(keep - digits.size(), '0');
    } else {
        // keep can be 0 here: 0.005 at two decimals has exp -3, so no digit is kept, yet the
        // leading 5 rounds the "0" up to "1", shown as 0.01.
        kept.assign(digits, 0, keep);
        roundUp = digits[keep] >= '5';  // half away from zero: the magnitude rounds up
        if (kept.empty()) kept.push_back('0');
    }
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0) {
            if (kept[i] == '9') {
                kept[i] = '0';
                --i;
            } else {
                ++kept[i];
                break;
            }
        }
        // The carry ran off the front: 9.999 at two decimals goes from "999" to "000" and then
        // "1000", shown as 10.00.
        if (i < 0) kept = "1" + kept;
    }
    size_t nz = kept.find_first_not_of('0');
    kept = nz == std::string::npos ? "0" : kept.substr(nz);
    if (kept == "0") negative = false;  // "-0.00" is never shown
    // Leaves at least one digit before the point, which fixed relies on when it splits: "1" at two
    // decimals becomes "001".
    if (static_cast<int>(kept.size()) <= decimals) kept = std::string(decimals + 1 - kept.size(), '0') + kept;
    return kept;  // all digits, the last `decimals` of them after the point
}

std::string fixed(double v, int decimals, bool grouped) {
    // These print as words without digits, which roundedDigits could not parse.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    bool negative = false;
    std::string d = roundedDigits(v, decimals, negative);
    std::string intPart = d.substr(0, d.size() - decimals);
    std::string frac = d.substr(d.size() - decimals);
    if (grouped) {
        std::string g;
        int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            g.push_back(intPart[i]);
            int left = n - 1 - i;
            if (left > 0 && left % 3 == 0) g.push_back(',');
        }
        intPart = g;
    }
    std::string out = negative ? "-" : "";
    out += intPart;
    if (decimals > 0) out += "." + frac;
    return out;
}

std::string twoDigits(int v) {
    // Widened first, because negating the lowest int would overflow.
    long long a = v < 0 ? -static_cast<long long>(v) : v;
    std::string s = std::to_string(a);
    if (s.size() < 2) s = std::string(2 - s.size(), '0') + s;
    return v < 0 ? "-" + s : s;
}

}  // namespace

std::string formatN0(double v) { return fixed(v, 0, true); }
std::string format0_0(double v) { return fixed(v, 1, false); }
std::string format0_00(double v) { return fixed(v, 2, false); }
std::string format0(double v) { return fixed(v, 0, false); }
std::string format00(int v) { return twoDigits(v); }
std::string formatClock(int a, int b, int c) {
    return twoDigits(a) + ":" + twoDigits(b) + ":" + twoDigits(c);
}

}  // namespace ks
