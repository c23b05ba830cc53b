#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class Connection;

// The base's schema versions. Version 1 is the six tables of schema.sql; every later version
// adds tables described here as data, so that one description serves the upgrade of an older
// base and every kind of base the data layer speaks.
namespace Schema {

enum class ColumnType {
    AutoKey,  // the row's own number, given by the base
    Integer,  // a whole number (a card's number, a count)
    Money,    // an amount in roubles, exact to four decimals
    DateTime, // local time, "yyyy-MM-dd HH:mm:ss"
    Text,     // a text of at most `length` characters
    Memo,     // a text of any length
};

struct Column {
    QString name;
    ColumnType type;
    bool primaryKey = false; // an AutoKey column is always the primary key
    int length = 0;          // for Text
};

struct Index {
    QString name;
    QStringList columns;
    bool unique = false;
};

struct TableDef {
    QString name;
    std::vector<Column> columns;
    std::vector<Index> indexes;
};

// The tables a version adds.
struct Step {
    int version;
    std::vector<TableDef> tables;
};

enum class Dialect { SQLite, PostgreSQL };

constexpr int FirstVersion = 1;
// The newest version this program knows.
int currentVersion();
// Every step after the first version, oldest first.
const std::vector<Step> &steps();
// The tables of the first version (a file base has them from schema.sql).
const std::vector<TableDef> &firstTables();
// Every table of the current version, in the order they were added.
std::vector<TableDef> allTables();
// The statements that create a table and its indexes.
QStringList createStatements(const TableDef &table, Dialect dialect);

// What opening found out about a base's schema.
struct Status {
    int version = 0;
    // Empty when every table of the current version is there; otherwise why the features that
    // need them are unavailable, as the user is told.
    QString unavailable;
    // Set when an upgrade was tried and failed: what the user is told once on opening.
    QString upgradeFailure;
    bool isCurrent() const { return version > 0 && unavailable.isEmpty(); }
};

// Makes a new base of the current version in an empty server base (a connection opened with
// Connection::OpenMode::EmptyServerBase): every table and the mark, in one transaction.
// Throws DataError; nothing is left behind then.
void createServerBase(Connection *connection);

// The base's schema version. Throws DataError when it cannot be read.
int version(Connection *connection);

// Reads the base's version and brings an older base up to date in one transaction (nothing
// but the new tables and the version number is touched). An older base that cannot be written
// or whose upgrade fails stays as it was. Throws DataError for a base of a newer version and
// when the version cannot be read.
Status upgrade(Connection *connection, bool writable);

} // namespace Schema
