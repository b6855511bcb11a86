/*
 * Converts doubles to text and text to numbers by working on decimal digits, with separators
 * passed in or taken from one shared default. For output, a value becomes a digit string with a
 * decimal exponent, is rounded there once, and is then laid out as fixed or scientific text; the
 * sign is added last. For input, text is checked character by character and rewritten with a '.'
 * before the standard parser sees it. The parsers write their result only on success.
 */
#include "ui/FloatFormat.h"

#include <QLocale>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

TFormatSettings systemSettings() {
    TFormatSettings fs;
    const QLocale loc = QLocale::system();
    const QString dp = loc.decimalPoint();
    const QString gs = loc.groupSeparator();
    // Only a single ASCII character fits the char fields; anything else leaves the built-in
    // default.
    if (dp.size() == 1 && dp[0].unicode() < 128) fs.DecimalSeparator = char(dp[0].unicode());
    if (gs.size() == 1 && gs[0].unicode() < 128 && gs[0] != dp[0]) fs.ThousandSeparator = char(gs[0].unicode());
    // The two must differ. With ',' as decimal point and a no-break space for groups, the thousand
    // separator is still the default ',' and so becomes '.'.
    if (fs.ThousandSeparator == fs.DecimalSeparator) fs.ThousandSeparator = fs.DecimalSeparator == ',' ? '.' : ',';
    return fs;
}

TFormatSettings& defaults() {
    // The system locale is read on first use; SetDefaultFormatSettings later overwrites this same
    // object.
    static TFormatSettings fs = systemSettings();
    return fs;
}

// A finite non-negative value as 0.d1d2d3... x 10^exp, no trailing zeros; zero has no digits.
struct Dec {
    // 123.45 is d "12345" with exp 3, and 0.00123 is d "123" with exp -2.
    std::string d;
    int exp = 0;
};

Dec toDec(double v) {
    Dec x;
    // The sign is dropped here; FloatToStrF keeps it apart.
    v = std::fabs(v);
    if (v == 0.0) return x;
    char buf[64];
    // One digit before the point and 16 after make 17 significant digits, more than the 15 that
    // FloatToStrF will keep.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 16);
    const std::string s(buf, r.ptr);
    const size_t e = s.find('e');
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') x.d.push_back(s[i]);
    // The point moves in front of the first digit, so 1.2345e2 becomes 0.12345 x 10^3.
    x.exp = std::stoi(s.substr(e + 1)) + 1;
    while (!x.d.empty() && x.d.back() == '0') x.d.pop_back();
    return x;
}

// Rounds half away from zero to n significant digits.
void roundTo(Dec& x, int n) {
    if (x.d.empty() || int(x.d.size()) <= n) return;
    // The value is below a tenth of the last place kept, so it is zero: 0.004 to one decimal
    // arrives with n = -1.
    if (n < 0) {
        x.d.clear();
        return;
    }
    // With n = 0 the first digit alone decides: 0.06 to one decimal has exp -1, the '6' rounds up,
    // and the carry below makes it 0.1.
    const bool up = x.d[size_t(n)] >= '5';
    x.d.resize(size_t(n));
    if (up) {
        int i = n - 1;
        while (i >= 0 && x.d[size_t(i)] == '9') {
            x.d[size_t(i)] = '0';
            --i;
        }
        // The carry ran through all the digits: 9.96 to two digits turns "99" into "00", gains a
        // leading '1' and a higher exp, and ends as "1" with exp 2, which is 10.
        if (i < 0) {
            x.d.insert(x.d.begin(), '1');
            ++x.exp;
        } else {
            ++x.d[size_t(i)];
        }
    }
    while (!x.d.empty() && x.d.back() == '0') x.d.pop_back();
}

// Positions before or after the stored digits read as '0'; the layout functions rely on this for
// their padding.
char digitAt(const Dec& x, int i) { return i >= 0 && i < int(x.d.size()) ? x.d[size_t(i)] : '0'; }

std::string exponentText(int e, bool alwaysSign, int minDigits) {
    std::string s = "E";
    if (e < 0)
        s += '-';
    else if (alwaysSign)
        s += '+';
    std::string n = std::to_string(e < 0 ? -e : e);
    while (int(n.size()) < minDigits) n.insert(n.begin(), '0');
    return s + n;
}

std::string scientific(const Dec& x, int totalDigits, bool padMantissa, bool alwaysSign, int minExpDigits, char sep) {
    std::string s(1, digitAt(x, 0));
    std::string frac;
    // Padding fills the mantissa up to totalDigits with zeros; without it only the stored digits
    // appear.
    const int fracDigits = padMantissa ? totalDigits - 1 : std::max(0, int(x.d.size()) - 1);
    for (int i = 1; i <= fracDigits; ++i) frac.push_back(digitAt(x, i));
    if (!frac.empty()) s += sep + frac;
    // One digit stands before the separator, so the printed exponent is exp - 1: 1234.5 rounded to
    // four digits gives "1.235E+03" with a two-digit minimum. Zero prints exponent 0.
    return s + exponentText(x.d.empty() ? 0 : x.exp - 1, alwaysSign, minExpDigits);
}

std::string fixedText(const Dec& x, int decimals, char sep, char thousands) {
    std::string ip;
    if (x.exp <= 0 || x.d.empty()) {
        ip = "0";
    } else {
        // Runs past the stored digits when needed: "12" with exp 4 gives "1200".
        for (int i = 0; i < x.exp; ++i) ip.push_back(digitAt(x, i));
    }
    if (thousands != 0) {
        std::string g;
        const int n = int(ip.size());
        for (int i = 0; i < n; ++i) {
            // Counts from the right, so "1234567" is split before '2' and before '5'.
            if (i > 0 && (n - i) % 3 == 0) g.push_back(thousands);
            g.push_back(ip[size_t(i)]);
        }
        ip = g;
    }
    if (decimals <= 0) return ip;
    std::string fp;
    // The index is negative for zeros after the separator: 0.05 has exp -1, so the first decimal
    // reads '0' and the second '5'.
    for (int i = 0; i < decimals; ++i) fp.push_back(x.d.empty() ? '0' : digitAt(x, x.exp + i));
    return ip + sep + fp;
}

std::string generalText(const Dec& x, int precision, int digits, char sep) {
    if (x.d.empty()) return "0";
    // Expects x already rounded. At precision 5, 123456 becomes "1.2346E5"; at the small end
    // 0.00001 stays fixed while 0.000001 becomes "1E-6".
    if (x.exp > precision || x.exp < -4) return scientific(x, precision, false, false, digits, sep);
    const int decimals = std::max(0, int(x.d.size()) - x.exp);
    return fixedText(x, decimals, sep, 0);
}

}  // namespace

const TFormatSettings& DefaultFormatSettings() { return defaults(); }
void SetDefaultFormatSettings(const TFormatSettings& fs) { defaults() = fs; }

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    // NaN and infinities must leave here, as toDec expects text with an exponent in it.
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const int p = std::clamp(precision, 1, 15);
    const bool neg = std::signbit(value);
    Dec x = toDec(value);
    std::string body;
    switch (format) {
        case ffExponent:
            roundTo(x, p);
            body = scientific(x, p, true, true, std::clamp(digits, 0, 4), fs.DecimalSeparator);
            break;
        case ffFixed:
        case ffNumber:
        case ffCurrency: {
            const int decimals = std::clamp(digits, 0, 18);
            // Keeps the requested decimals, but no more than p significant digits: 1234.567 with
            // two decimals gives 1234.57, and with p = 5 gives 1234.60.
            if (!x.d.empty()) roundTo(x, std::min(p, x.exp + decimals));
            // Tested after rounding because a carry can lengthen the number: 99999.6 with p = 5
            // and no decimals becomes 100000, which no longer fits in five digits.
            if (x.exp > p && !x.d.empty()) {
                body = scientific(x, p, true, true, std::clamp(digits, 0, 4), fs.DecimalSeparator);
            } else {
                body = fixedText(x, decimals, fs.DecimalSeparator, format == ffFixed ? 0 : fs.ThousandSeparator);
            }
            break;
        }
        case ffGeneral:
        default:
            roundTo(x, p);
            body = generalText(x, p, std::clamp(digits, 0, 4), fs.DecimalSeparator);
            break;
    }
    // Judged on the finished text, so -0.001 with two decimals gives "0.00" without a minus.
    const bool allZero = std::none_of(body.begin(), body.end(), [](char c) { return c >= '1' && c <= '9'; });
    if (neg && !allZero) body.insert(body.begin(), '-');
    return QString::fromLatin1(body.data(), int(body.size()));
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, DefaultFormatSettings());
}

namespace {
std::string trimmedLatin(const QString& text, bool& ok) {
    ok = true;
    std::string s;
    for (QChar c : text) {
        // One non-ASCII character refuses the whole text; blank text instead returns empty with ok
        // still true, and the caller rejects that itself.
        if (c.unicode() >= 128) {
            ok = false;
            return {};
        }
        s.push_back(char(c.unicode()));
    }
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}
}  // namespace

bool TryStrToFloat(const QString& text, double& value, const TFormatSettings& fs) {
    bool ok = false;
    const std::string s = trimmedLatin(text, ok);
    if (!ok || s.empty()) return false;
    // The text rebuilt for from_chars, which knows only '.': with ',' as separator, "-1,5e+3"
    // becomes "-1.5e+3". Thousand separators are not skipped, so they end the mantissa and the
    // text is refused.
    std::string n;
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') n.push_back(s[i++]);
    int mantissaDigits = 0;
    bool seenSep = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') {
            n.push_back(c);
            ++mantissaDigits;
        } else if (c == fs.DecimalSeparator && !seenSep) {
            n.push_back('.');
            seenSep = true;
        } else {
            break;
        }
    }
    // At least one digit on either side of the separator: ".5" and "5." pass, a lone sign or
    // separator does not.
    if (mantissaDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        n.push_back('e');
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) n.push_back(s[i++]);
        int expDigits = 0;
        for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, ++expDigits) n.push_back(s[i]);
        // An 'e' must be followed by digits, so "1e" fails instead of being read as 1.
        if (expDigits == 0) return false;
    }
    if (i != s.size()) return false;
    const char* first = n.data();
    // from_chars accepts a leading minus but no plus.
    if (*first == '+') ++first;
    double v = 0.0;
    const auto r = std::from_chars(first, n.data() + n.size(), v, std::chars_format::general);
    // Out of range input such as "1e999" fails here.
    if (r.ec != std::errc() || r.ptr != n.data() + n.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool TryStrToFloat(const QString& text, double& value) { return TryStrToFloat(text, value, DefaultFormatSettings()); }

bool TryStrToInt(const QString& text, int32_t& value) {
    std::string s;
    for (QChar c : text) {
        if (c.unicode() >= 128) return false;
        s.push_back(char(c.unicode()));
    }
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    const char* first = s.data() + i;
    const char* last = s.data() + s.size();
    bool neg = false;
    if (*first == '+' || *first == '-') {
        neg = *first == '-';
        ++first;
    }
    if (first == last || *first < '0' || *first > '9') return false;
    int64_t v = 0;
    for (const char* p = first; p != last; ++p) {
        // Trailing blanks fail too, as every character after the sign must be a digit.
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Checked at each digit, so long input cannot overflow the 64-bit sum. 2147483648 itself
        // passes because it is valid after a minus; the range check below refuses it without one.
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v > 2147483647LL || v < -2147483648LL) return false;
    value = int32_t(v);
    return true;
}
