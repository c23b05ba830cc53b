/*
 * Builds a throwaway SQLite file for each test and wraps it in the Table objects the widgets bind
 * to. The constructor first writes the schema and rows through a short-lived raw connection and
 * drops that connection. Only then does it point a Connection at the same file and declare the
 * makers and items tables on it, with items ordered by id and opened. The helpers read results
 * back in two ways: tableOrder() through the Table's own rows, and storedIds() straight from the
 * file, so a test can tell the table's row order from what was saved.
 */
#pragma once

// A tiny base of our own for the widget tests: goods with a group, a name, a price, a
// quantity (1..99), a date and a maker key; a makers list with a name and an address.

#include "connection.h"
#include "table.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestBase {
public:
    struct Item {
        QString group;
        QString name;
        QVariant price;
        int qty;
        QVariant maker = QVariant();
    };

    explicit TestBase(const QList<Item> &rows = {}, const QStringList &makers = {}) {
        // The file lives inside m_dir, so it disappears when the TestBase is destroyed.
        m_path = m_dir.filePath(QStringLiteral("test.base"));
        {
            // The inner scope destroys db and q before removeDatabase("mk") runs, which Qt needs
            // in order to drop the connection without a still-in-use warning.
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
            db.setDatabaseName(m_path);
            // On failure QVERIFY records it and returns from the constructor, so none of the later
            // tables get built.
            QVERIFY(db.open());
            QSqlQuery q(db);
            const QStringList ddl = {
                QStringLiteral("PRAGMA application_id = %1").arg(Connection::ApplicationId),
                QStringLiteral("CREATE TABLE items (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "grp TEXT, name TEXT, price REAL, qty INTEGER, changed TEXT, "
                               "maker_id INTEGER, note TEXT)"),
                QStringLiteral("CREATE TABLE makers (maker_id INTEGER PRIMARY KEY "
                               "AUTOINCREMENT, maker_name TEXT, address TEXT)")};
            for (const QString &sql : ddl)
                QVERIFY2(q.exec(sql), qPrintable(sql));
            // AUTOINCREMENT hands out ids from 1 in list order, so the n-th Item becomes record n;
            // the tests name records by these ids.
            for (const Item &item : rows) {
                q.prepare(QStringLiteral(
                    "INSERT INTO items (grp, name, price, qty, maker_id) VALUES (?,?,?,?,?)"));
                q.addBindValue(item.group);
                q.addBindValue(item.name);
                q.addBindValue(item.price);
                q.addBindValue(item.qty);
                // A default-constructed maker binds NULL, which leaves the item without a maker.
                q.addBindValue(item.maker);
                QVERIFY(q.exec());
            }
            // Makers get maker_id 1, 2, 3 in the given order. With {Восток, Альфа, Беркут}, an
            // item with maker 2 points at Альфа, whose address is "Адрес Альфа".
            for (const QString &maker : makers) {
                q.prepare(QStringLiteral("INSERT INTO makers (maker_name, address) VALUES (?,?)"));
                q.addBindValue(maker);
                q.addBindValue(QStringLiteral("Адрес ") + maker);
                QVERIFY(q.exec());
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("mk"));

        // Connection only gets the path; by now the file is complete and the "mk" connection is
        // gone.
        connection = std::make_unique<Connection>();
        connection->setDatabasePath(m_path);
        makersTable = std::make_unique<Table>(connection.get(), QStringLiteral("makers"));
        makersTable->addField(QStringLiteral("maker_id"), FieldType::AutoInc);
        makersTable->addField(QStringLiteral("maker_name"), FieldType::WideString, 40,
                              QStringLiteral("Производитель"));
        makersTable->addField(QStringLiteral("address"), FieldType::WideString, 80,
                              QStringLiteral("Адрес"));
        // Ordering by maker_name makes the makers table's rows alphabetical rather than in id
        // order.
        makersTable->setOrderBy(QStringLiteral("maker_name"));

        items = std::make_unique<Table>(connection.get(), QStringLiteral("items"));
        items->addField(QStringLiteral("id"), FieldType::AutoInc);
        items->addField(QStringLiteral("grp"), FieldType::WideString, 20, QStringLiteral("Группа"));
        items->addField(QStringLiteral("name"), FieldType::WideString, 30, QStringLiteral("Имя"));
        items->addField(QStringLiteral("price"), FieldType::Money, 0, QStringLiteral("Цена"));
        // Values outside 1..99 are refused; the widget tests type 500 to hit this.
        items->addField(QStringLiteral("qty"), FieldType::Integer, 0, QStringLiteral("Кол-во"))
            ->setRange(1, 99);
        items->addField(QStringLiteral("changed"), FieldType::DateTime, 0, QStringLiteral("Дата"));
        items->addField(QStringLiteral("maker_id"), FieldType::Integer);
        items->addField(QStringLiteral("note"), FieldType::Memo, 0, QStringLiteral("Заметка"));
        // Both lookups resolve items.maker_id against makers.maker_id, one showing the name and
        // the other the address.
        items->addLookupField(QStringLiteral("txt_maker"), 40, QStringLiteral("Производитель"),
                              QStringLiteral("maker_id"), makersTable.get(),
                              QStringLiteral("maker_id"), QStringLiteral("maker_name"));
        items->addLookupField(QStringLiteral("txt_address"), 80, QStringLiteral("Адрес"),
                              QStringLiteral("maker_id"), makersTable.get(),
                              QStringLiteral("maker_id"), QStringLiteral("address"));
        items->setOrderBy(QStringLiteral("id"));
        items->open();
    }

    QString path() const { return m_path; }

    // The bookmarks of the table's rows in its own order.
    QList<Table::Bookmark> tableOrder() const {
        QList<Table::Bookmark> order;
        for (int row = 0; row < items->recordCount(); ++row)
            order.append(items->rowBookmark(row));
        return order;
    }

    // Ids stored in the base file (read through a connection of its own).
    QList<qint64> storedIds() const {
        QList<qint64> ids;
        {
            // A connection named "rd" of its own reads the file as saved, apart from whatever rows
            // the Table holds in memory. The inner scope again ends the handles before
            // removeDatabase.
            auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rd"));
            db.setDatabaseName(m_path);
            db.open();
            QSqlQuery q(QStringLiteral("SELECT id FROM items ORDER BY id"), db);
            while (q.next())
                ids.append(q.value(0).toLongLong());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("rd"));
        return ids;
    }

private:
    // Declared before connection and the tables, so destruction runs in reverse: items,
    // makersTable, connection, and only then the temporary directory with its file.
    QTemporaryDir m_dir;
    QString m_path;

public:
    std::unique_ptr<Connection> connection;
    std::unique_ptr<Table> makersTable;
    std::unique_ptr<Table> items;
};
