#pragma once

#include <string>

namespace belvane {

// Process-wide decimal separator for number conversion and formatting.
// Until the first sweep is read it is the locale's (LC_NUMERIC as set by the
// application, e.g. ',' under de_DE); ParseLevels switches it to '.' for good.
char DecimalSeparator();
void SetDecimalSeparator(char separator);
// Forgets an explicit separator so the next DecimalSeparator() asks the locale
// again (program start state; used by tests).
void UseLocaleDecimalSeparator();

// Thousands separator of "#,##0.###": the locale's, or ',' when the locale has
// none (the "C" locale).
char ThousandSeparator();

// printf "%.3f" with DecimalSeparator(): 105.000 -> "105.000" (or "105,000"
// before the first sweep under a comma locale). Independent of the C locale.
std::string FormatFixed3(double value);

// The chart read-out format "#,##0.###": thousands grouped, at most three
// decimals, trailing zeros and a bare separator dropped.
// 88123456.5 -> "88,123,456.5", -42.25 -> "-42.25", 100 -> "100".
std::string FormatGrouped(double value);

} // namespace belvane
