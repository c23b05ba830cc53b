#pragma once

#include "money.h"
#include "table.h"

#include <QList>
#include <QString>

#include <optional>

class BaseData;

// A change of many cards' prices at once: the new price from the old one, then rounded.
struct PriceRule {
    enum class Mode { Set, AddPercent, SubtractPercent, AddAmount, SubtractAmount };
    enum class Rounding {
        None,
        Roubles,    // to whole roubles, halves up
        TenKopecks, // to 10 kopecks, halves up
        EndingIn9,  // up to whole roubles ending in 9: 1 499 stays, 1 512 becomes 1 519
    };
    Mode mode = Mode::Set;
    Money value; // the price or amount; for a percentage, the percent (12.5 is 12.5 %)
    Rounding rounding = Rounding::None;

    // The new price for an old one. Never fails: range is checked by the caller.
    Money apply(Money oldPrice) const;
};

Money roundPrice(Money price, PriceRule::Rounding rounding);

// The highest price a card may take (exclusive): 10^11 roubles.
constexpr Money kPriceLimit = Money::fromRaw(100'000'000'000LL * Money::Scale);

// One card of a planned change.
struct PlannedPrice {
    Table::Bookmark card = Table::NoBookmark;
    QString name;
    std::optional<Money> oldPrice; // none when the card has no price
    Money newPrice;
};

// Works out the new prices of the cards (in the order given) from the journal's values. When a
// price would fall below zero or reach the limit, gives no plan and sets *refusal to a message
// naming those cards.
QList<PlannedPrice> planPrices(BaseData &data, const QList<Table::Bookmark> &cards,
                               const PriceRule &rule, QString *refusal);

// Writes the planned prices through the journal in one transaction, so each change goes to the
// price history with it. Cards whose price stays are left alone. On an error (another user
// changed a card, the base is busy) nothing is written and DataError is thrown.
void applyPrices(BaseData &data, const QList<PlannedPrice> &plan);
