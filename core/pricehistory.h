#pragma once

#include "money.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QVariant>

#include <optional>

class Connection;
class Table;

// One change of a card's price, as tblPriceHistory keeps it.
struct PriceChange {
    qint64 cardId = 0;
    std::optional<Money> oldPrice; // none for a new card
    std::optional<Money> newPrice; // none when the price was cleared
    QDateTime changedAt;
};

// A tag that went to the printer with this price.
struct PrintedTag {
    qint64 cardId = 0;
    Money price;
};

// The price history of the cards and the prices of their last printed tags. Every function
// needs a base of the current schema version (see Schema::upgrade) and throws DataError.
namespace PriceHistory {

// Writes a history row when the price changed: oldPrice and newPrice are the card's stored
// values before and after (a null old price: a new card). Whatever writes a card calls this
// inside the transaction that writes it, so a change is recorded exactly when it is saved.
void recordChange(Connection *connection, qint64 cardId, const QVariant &oldPrice,
                  const QVariant &newPrice, const QDateTime &at = QDateTime::currentDateTime());

// recordChange for many cards at once through one prepared statement (an import of thousands
// of rows); changes that keep the price are skipped.
void recordChanges(Connection *connection, const QList<PriceChange> &changes);

// Records every price change written through the journal table from now on; unwatch stops it.
void watch(Table *tblCard);
void unwatch(Table *tblCard);

// The card's changes, newest first.
QList<PriceChange> history(Connection *connection, qint64 cardId);
// Every card's latest change, by card number.
QHash<qint64, PriceChange> lastChanges(Connection *connection);

// Remembers the printed price of each card (the last one given for a card counts).
void markPrinted(Connection *connection, const QList<PrintedTag> &tags,
                 const QDateTime &at = QDateTime::currentDateTime());

// The cards whose price differs from the price of their last printed tag, or that were never
// printed, ascending by number. With a date, only those among them whose price changed on or
// after that day.
QList<qint64> changedCards(Connection *connection, const QDate &since = QDate());

} // namespace PriceHistory
