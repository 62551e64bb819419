#pragma once
// Number texts in one fixed culture, whatever the machine's locale.
#include <string>

namespace ks {

/// "N0": grouped thousands with ',', no decimals, half away from zero (1234.5 -> "1,235", -1234 -> "-1,234").
std::string formatN0(double v);
/// "0.0" and "0.00": fixed decimals, half away from zero.
std::string format0_0(double v);
std::string format0_00(double v);
/// "{0:00}:{1:00}:{2:00}": each part at least two digits.
std::string formatClock(int a, int b, int c);
/// "{0:00}": at least two digits.
std::string format00(int v);
/// Rounded half away from zero to an integer text ("0" style).
std::string format0(double v);

}  // namespace ks
