#pragma once

#include "money.h"
#include "pricehistory.h"

#include <QString>
#include <QVariant>

// A price as a tag shows it: rounded to whole kopecks (half away from zero) before it is
// split, so that 12.996 is 13 roubles and no kopeck is ever shown as 100.
struct TagPrice {
    explicit TagPrice(Money price);

    qint64 roubles() const { return m_kopecks / 100; } // truncated toward zero
    // What "РУБ" gives: the roubles as an integer, or the text "-0" for a negative amount
    // under a rouble, so the sign shows on tags that print roubles and kopecks apart.
    QVariant roublesValue() const;
    int kopecks() const { return static_cast<int>(qAbs(m_kopecks % 100)); }
    // "150 р." or "150 р. 50 к."; the sign is kept for negative amounts under a rouble.
    QString text() const;
    // The kopecks with at least two digits: "05".
    QString kopecksText() const;

private:
    qint64 m_kopecks;
};

// The organisation texts and the price of the tag being printed.
struct TagContext {
    QString firmName;
    QString firmAddress;
    Money price;
    // The card's latest price change, when its base keeps a history and it has one.
    std::optional<PriceChange> lastChange = std::nullopt;
};

// The program's named values for templates: "Юридический адрес", "Организация", "Стоимость",
// "РУБ" (an integer) and "КОП". Names are compared exactly; any other name leaves value as it
// was, so the report engine resolves it itself.
void tagValue(const QString &name, const TagContext &context, QVariant &value);

// The price-change values: "Старая цена", "Старый РУБ", "Старый КОП" and "Скидка" (whole
// percent) when the latest change lowered the price to the one printed, empty otherwise;
// "Дата изменения цены", the day of the latest change, empty when there was none. Any other
// name leaves value as it was. tagValue asks this for the names it does not know.
void priceChangeValue(const QString &name, const TagContext &context, QVariant &value);
