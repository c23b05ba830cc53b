/*
 * Computes the price values that templates print. TagPrice rounds Money's ten-thousandths to
 * kopecks once and derives the roubles, kopecks and text from that one number. tagValue answers
 * the firm and current-price names and passes any other name to priceChangeValue. That function
 * fills the old price and discount only when the latest change lowered the price to the one being
 * printed.
 */
#include "tagvalues.h"

TagPrice::TagPrice(Money price) {
    // Ten-thousandths to kopecks, half away from zero.
    const qint64 raw = price.raw();
    // For example, 12.996 is raw 129960: rest 60, kopecks 1299, and since 2*60 >= 100 the result
    // is 1300. For -129960, C++ division truncates, so rest is -60 and the result is -1300.
    const qint64 rest = raw % 100;
    m_kopecks = raw / 100;
    if (2 * qAbs(rest) >= 100)
        m_kopecks += raw < 0 ? -1 : 1;
}

QString TagPrice::text() const {
    QString text = QString::number(roubles()) + QStringLiteral(" р.");
    // For -0.50, m_kopecks is -50 and roubles() is 0, so the text is "-0 р. 50 к.". Below -1
    // rouble the sign comes from the number itself.
    if (m_kopecks < 0 && roubles() == 0)
        text.prepend(QLatin1Char('-'));
    if (kopecks() > 0)
        text += QLatin1Char(' ') + kopecksText() + QStringLiteral(" к.");
    return text;
}

QVariant TagPrice::roublesValue() const {
    // An integer has no negative zero: under a rouble the sign goes in a text, "-0".
    if (m_kopecks < 0 && roubles() == 0)
        return QStringLiteral("-0");
    return roubles();
}

QString TagPrice::kopecksText() const {
    // Field width 2, base 10, padded with '0', so 5 kopecks gives "05".
    return QStringLiteral("%1").arg(kopecks(), 2, 10, QLatin1Char('0'));
}

void tagValue(const QString &name, const TagContext &context, QVariant &value) {
    if (name == QStringLiteral("Юридический адрес"))
        value = context.firmAddress;
    else if (name == QStringLiteral("Организация"))
        value = context.firmName;
    else if (name == QStringLiteral("Стоимость"))
        value = TagPrice(context.price).text();
    else if (name == QStringLiteral("РУБ"))
        value = TagPrice(context.price).roublesValue();
    else if (name == QStringLiteral("КОП"))
        value = TagPrice(context.price).kopecksText();
    else
        priceChangeValue(name, context, value);
}

void priceChangeValue(const QString &name, const TagContext &context, QVariant &value) {
    const bool isOld = name == QStringLiteral("Старая цена") ||
                       name == QStringLiteral("Старый РУБ") || name == QStringLiteral("Старый КОП");
    const bool isDiscount = name == QStringLiteral("Скидка");
    if (name == QStringLiteral("Дата изменения цены")) {
        value = context.lastChange ? QVariant(context.lastChange->changedAt.date())
                                   : QVariant(QString());
        return;
    }
    if (!isOld && !isDiscount)
        return;
    value = QString();
    // Only a lowering that led to the price being printed is a sale to show.
    const std::optional<PriceChange> &change = context.lastChange;
    // Values stay empty for a new card with no old price, when the change was not to the price
    // printed, or when the change raised the price or left it equal.
    if (!change || !change->oldPrice || change->newPrice != context.price ||
        *change->oldPrice <= context.price)
        return;
    const Money old = *change->oldPrice;
    if (name == QStringLiteral("Старая цена"))
        value = TagPrice(old).text();
    else if (name == QStringLiteral("Старый РУБ"))
        value = TagPrice(old).roubles();
    else if (name == QStringLiteral("Старый КОП"))
        value = TagPrice(old).kopecksText();
    else if (old > Money()) {
        // Whole percent, halves up: 1 000 -> 699 is 30 %.
        const qint64 off = (old - context.price).raw();
        // This is floor(100*off/old + 1/2) in integers. For 1 000 -> 699, off is 3010000 and old
        // is 10000000, so 612000000 / 20000000 = 30.
        value = (200 * off + old.raw()) / (2 * old.raw());
    }
}
