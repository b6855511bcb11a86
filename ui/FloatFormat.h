#pragma once
// Number to text and back with an explicit decimal separator, following the rules of
// the float formats the forms were written against (general, exponent, fixed, number).
// Nothing here reads the process locale: the separators come from TFormatSettings.

#include <QString>

#include <cstdint>

enum TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

struct TFormatSettings {
    char DecimalSeparator = '.';
    char ThousandSeparator = ',';
};

// The user's separators, taken once from the system locale's settings; tests and the
// preferences may replace them.
const TFormatSettings& DefaultFormatSettings();
void SetDefaultFormatSettings(const TFormatSettings& fs);

// Precision: significant digits (1..15).  Digits: decimals for fixed and number,
// minimum exponent digits (0..4) for general and exponent.
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs);
QString FloatToStrF(double value, TFloatFormat format, int precision, int digits);

// Leading and trailing blanks, a sign, digits with the settings' decimal separator and an
// optional exponent; anything else, or a result that is not finite, fails.
bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs);
bool TryStrToFloat(const QString& text, double& value);

// Signed decimal 32-bit integers, leading blanks allowed.
bool TryStrToInt(const QString& text, int32_t& value);
