#pragma once

#include <QFile>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

// A card of a test base; a null value leaves the column empty.
struct TestCard {
    QVariant name = {}, price = {}, unit = {}, tag = {}, articul = {}, contragent = {},
             barcode = {}, group = {};
};

// A base at path made from the empty base of the build, with one counterparty (id 1) and the
// cards in this order (ids from 1).
inline bool makeCardBase(const QString &path, const QList<TestCard> &cards) {
    if (!QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Vestora.dat"), path))
        return false;
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    bool ok = true;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cardbase"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        ok = ok && q.exec(QStringLiteral("INSERT INTO tblContragent (Contragent_Name, UAdres) "
                                         "VALUES ('ООО «Лён»', 'г. Кострома, ул. Мира, 1')"));
        ok = ok && q.prepare(QStringLiteral(
                       "INSERT INTO tblCard (Card_Name, Card_Price, Card_Unit, Tag, Articul, "
                       "id_Contragent, Barcode, Card_Group) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const TestCard &c : cards) {
            for (const QVariant &v :
                 {c.name, c.price, c.unit, c.tag, c.articul, c.contragent, c.barcode, c.group})
                q.addBindValue(v);
            ok = ok && q.exec();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cardbase"));
    return ok;
}
