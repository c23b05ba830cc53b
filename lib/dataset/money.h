#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>
#include <compare>

// A fixed-point amount exact to 4 decimals: a count of ten-thousandths.
class Money {
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;

    static constexpr Money fromRaw(qint64 tenThousandths) {
        Money m;
        m.m_raw = tenThousandths;
        return m;
    }
    // Rounds half away from zero to 4 decimals. A value out of range or not finite gives
    // zero and *ok = false.
    static Money fromDouble(double value, bool *ok = nullptr);
    // Accepts an optional sign, digits, and "," or "." before at most 4 decimals; blanks
    // around the text are ignored. Anything else gives zero and *ok = false.
    static Money fromString(const QString &text, bool *ok = nullptr);

    constexpr qint64 raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / Scale; }
    // decimals < 0: as few decimals as the value needs ("12", "12.05"); otherwise exactly that
    // many, rounded half away from zero. The decimal point is '.'.
    QString toString(int decimals = -1) const;

    constexpr auto operator<=>(const Money &) const = default;
    constexpr Money operator+(Money other) const { return fromRaw(m_raw + other.m_raw); }
    constexpr Money operator-(Money other) const { return fromRaw(m_raw - other.m_raw); }
    constexpr Money operator-() const { return fromRaw(-m_raw); }
    Money &operator+=(Money other) {
        m_raw += other.m_raw;
        return *this;
    }
    Money &operator-=(Money other) {
        m_raw -= other.m_raw;
        return *this;
    }

private:
    qint64 m_raw = 0;
};

Q_DECLARE_METATYPE(Money)
