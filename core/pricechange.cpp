/*
 * Computes new card prices from a rule and writes them back through the card table. planPrices
 * runs PriceRule::apply (a set price, a percentage or an amount change, then roundPrice) on each
 * listed card, and refuses the whole plan if any result falls outside the allowed range.
 * applyPrices then posts only the prices that differ, inside one transaction. Both functions work
 * on data.tblCard, and applyPrices moves its cursor but returns it to the card it started on.
 */
#include "pricechange.h"

#include "basedata.h"
#include "dataerror.h"
#include "transaction.h"

#include <utility>

namespace {

// a * b / c rounded half away from zero, without overflow for any price and percentage.
qint64 mulDiv(qint64 a, qint64 b, qint64 c) {
    // The 128-bit product cannot overflow for two 64-bit factors. C++ division truncates toward
    // zero and the remainder takes the product's sign, so only its magnitude is compared. Example:
    // 15·1/10 gives quotient 1 and rest 5, and since 2·5 ≥ 10 the quotient becomes 2; for −15 it
    // becomes −2. Assumes c > 0.
    const __int128 product = __int128(a) * b;
    __int128 quotient = product / c;
    const __int128 rest = product % c;
    if (2 * (rest < 0 ? -rest : rest) >= c)
        quotient += product < 0 ? -1 : 1;
    return qint64(quotient);
}

// Rounds to a multiple of step ten-thousandths, halves away from zero.
qint64 roundTo(qint64 raw, qint64 step) {
    // Example with step 100: raw 12 350 becomes 123.5, then 124, then 12 400; raw 12 349 becomes
    // 12 300.
    return mulDiv(raw, 1, step) * step;
}

} // namespace

Money roundPrice(Money price, PriceRule::Rounding rounding) {
    switch (rounding) {
    case PriceRule::Rounding::None:
        return price;
    case PriceRule::Rounding::Roubles:
        return Money::fromRaw(roundTo(price.raw(), Money::Scale));
    case PriceRule::Rounding::TenKopecks:
        return Money::fromRaw(roundTo(price.raw(), Money::Scale / 10));
    case PriceRule::Rounding::EndingIn9: {
        // Whole roubles first, then up to the next rouble amount ending in 9.
        qint64 roubles = roundTo(price.raw(), Money::Scale) / Money::Scale;
        // Zero and negative amounts stay at the rounded whole rouble rather than being pushed up
        // to a 9 ending.
        if (roubles <= 0)
            return Money::fromRaw(roubles * Money::Scale);
        // Adds 0 to 9 roubles to reach the next amount ending in 9: for 1512 it adds (9−2+10)%10 =
        // 7 to give 1519, for 1499 it adds 0, and 10 becomes 19.
        roubles += (9 - roubles % 10 + 10) % 10;
        return Money::fromRaw(roubles * Money::Scale);
    }
    }
    return price;
}

Money PriceRule::apply(Money oldPrice) const {
    Money price;
    switch (mode) {
    case Mode::Set:
        price = value;
        break;
    case Mode::AddPercent:
    case Mode::SubtractPercent: {
        // value holds the percent in raw units, so dividing by 100·Scale leaves an amount of
        // money: an old price of 200 at 12.5 gives 200·12.5/100 = 25, rounded half away from zero
        // at the raw unit.
        const Money delta = Money::fromRaw(mulDiv(oldPrice.raw(), value.raw(), 100 * Money::Scale));
        price = mode == Mode::AddPercent ? oldPrice + delta : oldPrice - delta;
        break;
    }
    case Mode::AddAmount:
        price = oldPrice + value;
        break;
    case Mode::SubtractAmount:
        price = oldPrice - value;
        break;
    }
    // Rounding applies in every mode, Set included, so a set price of 99.60 with Roubles becomes
    // 100.
    return roundPrice(price, rounding);
}

QList<PlannedPrice> planPrices(BaseData &data, const QList<Table::Bookmark> &cards,
                               const PriceRule &rule, QString *refusal) {
    Table *card = data.tblCard;
    QList<PlannedPrice> plan;
    QStringList negative, tooHigh;
    for (const Table::Bookmark bookmark : cards) {
        const int row = card->rowOfBookmark(bookmark);
        // Bookmarks the table no longer finds are left out of the plan without any refusal.
        if (row < 0)
            continue;
        PlannedPrice p;
        p.card = bookmark;
        p.name = card->rowText(row, data.tblCardCard_Name->index());
        const QVariant price = card->rowValue(row, data.tblCardCard_Price->index());
        if (!price.isNull())
            p.oldPrice = price.value<Money>();
        // A card without a price is computed from zero, while its oldPrice stays empty.
        p.newPrice = rule.apply(p.oldPrice.value_or(Money()));
        const QString named = QStringLiteral("[%1] %2").arg(bookmark).arg(p.name);
        // Every card is still checked and kept in the plan, so the refusal can name all offending
        // cards at once.
        if (p.newPrice < Money())
            negative.append(named);
        else if (p.newPrice >= kPriceLimit)
            tooHigh.append(named);
        plan.append(p);
    }
    QStringList reasons;
    if (!negative.isEmpty())
        reasons.append(QStringLiteral("Цена стала бы меньше нуля: %1")
                           .arg(negative.join(QStringLiteral(", "))));
    if (!tooHigh.isEmpty())
        reasons.append(QStringLiteral("Цена стала бы 100 000 000 000 р. или больше: %1")
                           .arg(tooHigh.join(QStringLiteral(", "))));
    // Set to an empty string when nothing is refused, so a caller can tell a refusal apart from an
    // empty card list.
    if (refusal)
        *refusal = reasons.join(u'\n');
    if (!reasons.isEmpty())
        return {};
    return plan;
}

void applyPrices(BaseData &data, const QList<PlannedPrice> &plan) {
    Table *card = data.tblCard;
    // A pending edit is saved first, in a transaction of its own.
    if (card->state() == Table::Edit || card->state() == Table::Insert) {
        if (card->isModified())
            card->post();
        else
            card->cancel();
    }
    // Remembered so the cursor returns to the same card after the loop, and also after a failure.
    const Table::Bookmark current = card->bookmark();
    // What the window does after a save the user typed (remembering defaults, re-reading
    // lists) is not wanted once per card.
    const auto afterPost = std::exchange(card->afterPost, nullptr);
    // The destructor puts the saved afterPost back on every exit from the function, normal or by
    // exception.
    struct Restore {
        Table *card;
        std::function<void(Table &)> afterPost;
        ~Restore() { card->afterPost = std::move(afterPost); }
    } restore{card, afterPost};
    card->disableControls();
    try {
        Transaction transaction(data.ADOConnection);
        for (const PlannedPrice &p : plan) {
            // An empty oldPrice never equals a Money, so a card without a price is written even
            // when its new price is zero.
            if (p.oldPrice == p.newPrice)
                continue;
            // One card that cannot be found aborts the whole run; nothing after the throw reaches
            // commit.
            if (!card->gotoBookmark(p.card))
                throw DataError(QStringLiteral(
                    "Запись была изменена или удалена другим пользователем. Обновите данные."));
            data.tblCardCard_Price->setAsMoney(p.newPrice);
            card->post();
        }
        transaction.commit();
    } catch (...) {
        // The journal holds what was written before the rollback: read it again.
        card->cancel();
        card->close();
        card->open();
        card->gotoBookmark(current);
        card->enableControls();
        throw;
    }
    card->gotoBookmark(current);
    card->enableControls();
}
