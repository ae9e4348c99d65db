#pragma once

#include <QLocale>
#include <QString>

// Display of amounts with the format "#,0.00;-#,0.00": thousands grouped, two decimals rounded
// half away from zero, a leading minus for negatives. The amount arrives as the server's numeric
// text and is formatted as text, never through a double. The separators are the workstation's
// (QLocale()), "," and "." where its language is English or C. Exports keep the server's text.
namespace AmountFormat {

// The locale whose separators amounts are shown with; it groups thousands.
QLocale displayLocale();

inline constexpr const char* DisplayFormat = "#,0.00;-#,0.00";

// Text that is not a plain decimal number is returned as it is; empty stays empty.
QString format(const QString& numericText);

} // namespace AmountFormat
