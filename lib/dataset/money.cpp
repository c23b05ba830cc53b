/*
 * Converts Money to and from doubles and decimal text, always through the raw count of
 * ten-thousandths. fromDouble scales and rounds. fromString builds the whole units and up to four
 * fraction digits as integers. toString rounds the raw count to the asked decimals before
 * splitting it into whole and fractional digits.
 */
#include "money.h"

#include <cmath>
#include <limits>

Money Money::fromDouble(double value, bool *ok) {
    // std::round rounds half away from zero, so 2.34567 scales to 23456.7 and becomes raw 23457.
    const double scaled = std::round(value * Scale);
    // 2^63 is exactly representable; anything at or past it does not fit.
    const bool fits = std::isfinite(scaled) && std::fabs(scaled) < 9223372036854775808.0;
    if (ok)
        *ok = fits;
    return fits ? fromRaw(qint64(scaled)) : Money();
}

Money Money::fromString(const QString &text, bool *ok) {
    const QString s = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    qint64 units = 0;
    int intDigits = 0;
    bool valid = true;
    for (; i < s.size() && s[i].isDigit(); ++i, ++intDigits) {
        // A text whose integer part grows too long for the range is refused here rather than
        // parsed.
        if (units > (std::numeric_limits<qint64>::max() / Scale - 9) / 10) {
            valid = false;
            break;
        }
        units = units * 10 + s[i].digitValue();
    }
    qint64 fraction = 0;
    int fracDigits = 0;
    if (valid && i < s.size() && (s[i] == u',' || s[i] == u'.')) {
        // Digits past the fourth are not consumed, so the i == s.size() test below refuses
        // "1.23456" instead of rounding it.
        for (++i; i < s.size() && s[i].isDigit() && fracDigits < 4; ++i, ++fracDigits)
            fraction = fraction * 10 + s[i].digitValue();
    }
    // An empty text, a lone sign or a lone separator has no digits and is refused.
    valid = valid && i == s.size() && intDigits + fracDigits > 0;
    if (ok)
        *ok = valid;
    if (!valid)
        return Money();
    // Pads the fraction to ten-thousandths: "12,5" gives units 12 and fraction 5, which becomes
    // 5000, so raw is 125000.
    for (int d = fracDigits; d < 4; ++d)
        fraction *= 10;
    const qint64 raw = units * Scale + fraction;
    return fromRaw(negative ? -raw : raw);
}

QString Money::toString(int decimals) const {
    qint64 raw = m_raw;
    // Asking for more than 4 decimals still shows 4 real digits; leftJustified below pads the rest
    // with zeros.
    int shown = decimals < 0 ? 4 : qMin(decimals, 4);
    if (decimals >= 0 && shown < 4) {
        qint64 unit = 1;
        for (int d = shown; d < 4; ++d)
            unit *= 10;
        // Example: raw 123456 (12.3456) with 2 decimals gives unit 100 and rest 56, so raw becomes
        // 123400; since 2*56 >= 100 it becomes 123500, shown as "12.35". For raw -123456 the rest
        // is -56, and the result is -123500.
        const qint64 rest = raw % unit;
        raw -= rest;
        if (2 * qAbs(rest) >= unit)
            raw += raw < 0 || rest < 0 ? -unit : unit;
    }
    const bool negative = raw < 0;
    // Work in unsigned so that the most negative value has a magnitude.
    const quint64 magnitude = negative ? quint64(0) - quint64(raw) : quint64(raw);
    QString text = QString::number(magnitude / Scale);
    QString fraction = QString::number(magnitude % Scale).rightJustified(4, u'0');
    if (decimals < 0) {
        // "12.0500" becomes "12.05", and a whole amount loses its point entirely.
        while (!fraction.isEmpty() && fraction.endsWith(u'0'))
            fraction.chop(1);
    } else {
        fraction.truncate(shown);
        fraction = fraction.leftJustified(decimals, u'0');
    }
    if (!fraction.isEmpty())
        text += u'.' + fraction;
    return negative ? u'-' + text : text;
}
