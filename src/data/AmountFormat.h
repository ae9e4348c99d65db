#pragma once

#include <QString>

// Display of amounts with the format "#,0.00;-#,0.00": thousands grouped with commas, two
// decimals rounded half away from zero, a leading minus for negatives. The amount arrives as the
// server's numeric text and is formatted as text, never through a double.
namespace AmountFormat {

inline constexpr const char* DisplayFormat = "#,0.00;-#,0.00";

// Text that is not a plain decimal number is returned as it is; empty stays empty.
QString format(const QString& numericText);

} // namespace AmountFormat
