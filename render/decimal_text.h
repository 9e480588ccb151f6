#pragma once

#include <string>

namespace kirune {

/// Appends `v` rounded to `decimals` places as a plain decimal ("-12.5", "0"), then with trailing zeros
/// and a bare point removed; "-0" is written "0". The same bytes on every platform and in every locale:
/// the C library rounds the exact binary value, and its decimal point is always written '.'.
void appendDecimal(std::string& out, double v, int decimals);

}  // namespace kirune
