#pragma once

#include <compare>

// Where an object sits: page, band on that page, place in the band's list (drawing order).
struct ObjectRef {
    int page = 0;
    int band = 0;
    int index = 0;
    auto operator<=>(const ObjectRef &) const = default;
};
