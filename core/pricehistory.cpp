/*
 * Keeps a table of price changes and a table of last printed prices, through SQL run on a
 * Connection. recordChange and recordChanges add history rows only when the price really differs,
 * and watch hooks recordChange into the card table's row-written callback. history and lastChanges
 * read the history rows back. markPrinted upserts the printed price of each card, and changedCards
 * compares each card's current price with its printed one. Prices go to the base as doubles and
 * come back through moneyOf; times are stored as text in kTimeFormat.
 */
#include "pricehistory.h"

#include "bulkstatement.h"
#include "connection.h"
#include "dataerror.h"
#include "errortext.h"
#include "table.h"
#include "transaction.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace PriceHistory {

namespace {

// Fixed-width fields run from the year down to the second, so comparing the text and ORDER BY
// Changed_At both follow time order.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A null value is no price, and a value that Money::fromDouble rejects also reads as no price
// instead of throwing.
std::optional<Money> moneyOf(const QVariant &stored) {
    if (stored.isNull())
        return std::nullopt;
    bool ok = false;
    const Money m = Money::fromDouble(stored.toDouble(), &ok);
    return ok ? std::optional<Money>(m) : std::nullopt;
}

QVariant storedOf(const std::optional<Money> &money) {
    // No price is written as a typed null double, not as an invalid QVariant.
    return money ? QVariant(money->toDouble()) : QVariant(QMetaType(QMetaType::Double));
}

// Parameters are bound by position in the order given. A failed prepare or exec throws DataError
// with the driver's text. The returned query is forward-only, so its rows can be walked once.
QSqlQuery run(Connection *connection, const QString &sql, const QVariantList &binds = {}) {
    QSqlQuery q(connection->database());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DataError(describeSystemError(QString(), q.lastError().text()));
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw DataError(describeSystemError(QString(), q.lastError().text()));
    return q;
}

// The column order 0 to 3 must match the SELECT lists in history and lastChanges.
PriceChange changeOf(const QSqlQuery &q) {
    PriceChange change;
    change.cardId = q.value(0).toLongLong();
    change.oldPrice = moneyOf(q.value(1));
    change.newPrice = moneyOf(q.value(2));
    change.changedAt = QDateTime::fromString(q.value(3).toString(), kTimeFormat);
    return change;
}

} // namespace

void recordChange(Connection *connection, qint64 cardId, const QVariant &oldPrice,
                  const QVariant &newPrice, const QDateTime &at) {
    // The values are compared after conversion, so two stored forms of the same amount count as no
    // change, and null to null writes nothing.
    const std::optional<Money> before = moneyOf(oldPrice);
    const std::optional<Money> after = moneyOf(newPrice);
    if (before == after)
        return;
    run(connection,
        QStringLiteral("INSERT INTO tblPriceHistory (ID_CARD, Old_Price, New_Price, Changed_At) "
                       "VALUES (?, ?, ?, ?)"),
        {cardId, storedOf(before), storedOf(after), at.toString(kTimeFormat)});
}

void recordChanges(Connection *connection, const QList<PriceChange> &changes) {
    // An import records a change for each of thousands of cards: straight to the base.
    BulkStatement q(connection, QStringLiteral("INSERT INTO tblPriceHistory (ID_CARD, Old_Price, "
                                               "New_Price, Changed_At) VALUES (?, ?, ?, ?)"));
    // Starts invalid; the isValid test makes sure the first row binds its time whatever that time
    // is.
    QDateTime boundAt;
    for (const PriceChange &c : changes) {
        // Equal optionals, two empty ones included, mean no change and no row.
        if (c.oldPrice == c.newPrice)
            continue;
        q.bind(0, c.cardId);
        q.bind(1, storedOf(c.oldPrice));
        q.bind(2, storedOf(c.newPrice));
        // The time parameter is bound again only when it differs from the previous row's, so a run
        // of rows sharing a time keeps the text bound earlier.
        if (c.changedAt != boundAt || !boundAt.isValid()) {
            boundAt = c.changedAt;
            q.bind(3, c.changedAt.toString(kTimeFormat));
        }
        // Stops at the first row that fails; rows already executed are not undone here.
        if (!q.exec())
            throw DataError(QStringLiteral("Ошибка базы данных: %1").arg(q.error()));
    }
}

void watch(Table *tblCard) {
    Field *price = tblCard->fieldByName(QStringLiteral("Card_Price"));
    // The column is looked up once, when watching starts, and captured by value.
    const size_t column = size_t(price->column());
    tblCard->onRowWritten = [column](Table &table, Table::Bookmark key,
                                     const std::vector<QVariant> &before,
                                     const std::vector<QVariant> &after) {
        // An empty before vector means a new row, which is recorded with a null old price. The
        // row's bookmark serves as the card number.
        recordChange(table.connection(), key, before.empty() ? QVariant() : before[column],
                     after[column]);
    };
}

void unwatch(Table *tblCard) {
    tblCard->onRowWritten = nullptr;
}

QList<PriceChange> history(Connection *connection, qint64 cardId) {
    // Rows with the same time come with the highest id first, so two changes within one second
    // keep their order.
    QSqlQuery q = run(connection,
                      QStringLiteral("SELECT ID_CARD, Old_Price, New_Price, Changed_At "
                                     "FROM tblPriceHistory WHERE ID_CARD = ? "
                                     "ORDER BY Changed_At DESC, id_PriceHistory DESC"),
                      {cardId});
    QList<PriceChange> changes;
    while (q.next())
        changes.append(changeOf(q));
    return changes;
}

QHash<qint64, PriceChange> lastChanges(Connection *connection) {
    // Rows come oldest first, so the last one read for a card is its latest.
    QSqlQuery q = run(connection, QStringLiteral("SELECT ID_CARD, Old_Price, New_Price, Changed_At "
                                                 "FROM tblPriceHistory "
                                                 "ORDER BY ID_CARD, Changed_At, id_PriceHistory"));
    QHash<qint64, PriceChange> last;
    while (q.next()) {
        const PriceChange change = changeOf(q);
        // insert replaces the earlier value for the same key, so each card ends up with the last
        // row read for it.
        last.insert(change.cardId, change);
    }
    return last;
}

void markPrinted(Connection *connection, const QList<PrintedTag> &tags, const QDateTime &at) {
    // A hundred cards per statement: on a server every statement is a round trip, and a run of
    // 10,000 tags would spend more time on those than on anything else. A card met twice keeps
    // its last price, as one statement per card would leave it.
    constexpr qsizetype kRows = 100;
    // rows keeps each card at the place it first appeared, holding the last tag given for it: A
    // 10, B 5, A 12 becomes A 12, B 5.
    QList<PrintedTag> rows;
    QHash<qint64, qsizetype> rowOf;
    for (const PrintedTag &tag : tags) {
        const auto it = rowOf.constFind(tag.cardId);
        if (it != rowOf.cend()) {
            rows[*it] = tag;
        } else {
            rowOf.insert(tag.cardId, rows.size());
            rows.append(tag);
        }
    }
    // Builds an upsert with count value groups, so tblTagPrinted keeps one row per card,
    // overwritten on each print.
    const auto sql = [](qsizetype count) {
        return QStringLiteral("INSERT INTO tblTagPrinted (ID_CARD, Printed_Price, Printed_At) "
                              "VALUES %1 ON CONFLICT (ID_CARD) DO UPDATE SET "
                              "Printed_Price = excluded.Printed_Price, "
                              "Printed_At = excluded.Printed_At")
            .arg(QStringList(count, QStringLiteral("(?, ?, ?)")).join(QStringLiteral(", ")));
    };
    // An empty list still opens and commits a transaction, with no statement executed.
    Transaction transaction(connection);
    const QString when = at.toString(kTimeFormat);
    std::unique_ptr<BulkStatement> full;
    // Example with 250 cards: two runs of the 100-row statement, which is prepared once and
    // reused, then one 50-row statement for the tail.
    for (qsizetype first = 0; first < rows.size(); first += kRows) {
        const qsizetype count = std::min(kRows, rows.size() - first);
        std::unique_ptr<BulkStatement> last;
        if (count == kRows && !full)
            full = std::make_unique<BulkStatement>(connection, sql(kRows));
        if (count < kRows)
            last = std::make_unique<BulkStatement>(connection, sql(count));
        // full exists whenever count equals kRows and last whenever count is smaller, so the
        // dereference always finds a statement.
        BulkStatement &statement = count == kRows ? *full : *last;
        for (qsizetype r = 0; r < count; ++r) {
            const PrintedTag &tag = rows[first + r];
            // Each row takes three consecutive parameters, 3r to 3r+2, and every tag shares the
            // same time text.
            statement.bind(int(3 * r), tag.cardId);
            statement.bind(int(3 * r + 1), tag.price.toDouble());
            statement.bind(int(3 * r + 2), when);
        }
        // A failed batch throws before commit is reached.
        if (!statement.exec())
            throw DataError(statement.error());
    }
    transaction.commit();
}

QList<qint64> changedCards(Connection *connection, const QDate &since) {
    QString sql =
        QStringLiteral("SELECT c.ID_CARD, c.Card_Price, p.ID_CARD, p.Printed_Price "
                       "FROM tblCard c LEFT JOIN tblTagPrinted p ON p.ID_CARD = c.ID_CARD");
    QVariantList binds;
    if (since.isValid()) {
        sql += QStringLiteral(" WHERE EXISTS (SELECT 1 FROM tblPriceHistory h "
                              "WHERE h.ID_CARD = c.ID_CARD AND h.Changed_At >= ?)");
        // The day starts at midnight, so a change at any time on that date counts.
        binds.append(QDateTime(since, QTime(0, 0)).toString(kTimeFormat));
    }
    sql += QStringLiteral(" ORDER BY c.ID_CARD");
    QSqlQuery q = run(connection, sql, binds);
    QList<qint64> cards;
    while (q.next()) {
        // A null joined ID_CARD means the LEFT JOIN found no printed row for this card.
        const bool printed = !q.value(2).isNull();
        // Compared as amounts: a card without a price prints as zero.
        const Money price = moneyOf(q.value(1)).value_or(Money());
        // Example: a card with no price whose printed price was 0 is not listed, while a card
        // never printed is listed whatever its price.
        if (!printed || moneyOf(q.value(3)).value_or(Money()) != price)
            cards.append(q.value(0).toLongLong());
    }
    return cards;
}

} // namespace PriceHistory
