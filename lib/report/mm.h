#pragma once

#include <compare>

// A length in millimetres. Every piece of template geometry is one of these, so that no
// computation mixes millimetres with points or device pixels by accident.
class Mm {
public:
    constexpr Mm() = default;
    constexpr explicit Mm(double value)
        : m_value(value) {}

    constexpr double value() const { return m_value; }

    constexpr Mm operator+(Mm other) const { return Mm(m_value + other.m_value); }
    constexpr Mm operator-(Mm other) const { return Mm(m_value - other.m_value); }
    constexpr Mm operator-() const { return Mm(-m_value); }
    constexpr Mm operator*(double factor) const { return Mm(m_value * factor); }
    constexpr Mm operator/(double divisor) const { return Mm(m_value / divisor); }
    constexpr double operator/(Mm other) const { return m_value / other.m_value; }
    constexpr Mm &operator+=(Mm other) {
        m_value += other.m_value;
        return *this;
    }
    constexpr Mm &operator-=(Mm other) {
        m_value -= other.m_value;
        return *this;
    }
    constexpr auto operator<=>(const Mm &) const = default;

private:
    double m_value = 0;
};

constexpr Mm operator*(double factor, Mm length) {
    return length * factor;
}

constexpr Mm operator""_mm(long double value) {
    return Mm(static_cast<double>(value));
}
constexpr Mm operator""_mm(unsigned long long value) {
    return Mm(static_cast<double>(value));
}

// A point and a size on a page, in millimetres from its top left corner.
struct MmPoint {
    Mm x, y;
    constexpr MmPoint operator+(MmPoint other) const { return {x + other.x, y + other.y}; }
    constexpr bool operator==(const MmPoint &) const = default;
};
struct MmSize {
    Mm width, height;
    constexpr bool operator==(const MmSize &) const = default;
};

constexpr double kMmPerInch = 25.4;
constexpr double kPointsPerInch = 72.0;
