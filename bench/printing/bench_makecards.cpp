// Makes a base for timing vestora-print: N goods cards with names, prices, references and valid
// EAN-13 barcodes, each with the given number of tag copies.
// Usage: bench_makecards <out.cloth> <cards> <copies>

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <cstdio>

namespace {

// Twelve digits are 460 followed by the body's last nine digits, weighted 1, 3, 1, 3… from the
// left for the check digit. Example: body 12345 gives 460000012345, whose weighted sum is 55, so
// the check digit is 5.
QString ean13(qint64 body) {
    QString code = QStringLiteral("460%1").arg(body % 1000000000, 9, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += code[i].digitValue() * (i % 2 ? 3 : 1);
    return code + QString::number((10 - sum % 10) % 10);
}

// Runs one statement and prints the driver's error text on failure, so the caller's ok chain stops
// with the reason shown.
bool exec(QSqlQuery &q, const QString &sql) {
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
    return false;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: bench_makecards <out.cloth> <cards> <copies>\n");
        return 1;
    }
    const QString path = args[1];
    const int cards = args[2].toInt();
    const int copies = args[3].toInt();
    // Any old file is removed first, since QFile::copy will not overwrite it; owner read and write
    // are then set so the copy can be filled whatever the template's permissions.
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Vestora.dat"), path)) {
        std::fprintf(stderr, "cannot copy Vestora.dat\n");
        return 1;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);

    const QStringList goods = {"Платье летнее",    "Брюки классические",
                               "Джинсы прямые",    "Куртка демисезонная стёганая",
                               "Футболка базовая", "Свитер вязаный",
                               "Рубашка в клетку", "Пальто шерстяное двубортное"};
    // Card inserts below pick ids as 1 + i % n, with n matching each list's length: 4 countries, 4
    // marks, 3 materials and 6 sizes.
    const QStringList references[] = {{"Россия", "Беларусь", "Китай", "Турция"},
                                      {"Zolla", "Sela", "Baon", "Глория Джинс"},
                                      {"100% хлопок", "95% вискоза, 5% эластан", "100% лён"},
                                      {"44", "46", "48", "M", "L", "XL"}};
    const char *tables[][2] = {{"tblCountry", "Country_Name"},
                               {"tblMark", "Mark_Name"},
                               {"tblMaterial", "Material_Name"},
                               {"tblRazmer", "Razmer_Name"}};
    bool ok = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(path);
        ok = db.open();
        QSqlQuery q(db);
        // Everything runs in one explicit transaction. ok turns false at the first failure, and
        // the && chain then skips every later step, so COMMIT is not sent after a failed step.
        ok = ok && exec(q, QStringLiteral("BEGIN"));
        for (int t = 0; ok && t < 4; ++t) {
            for (const QString &name : references[t]) {
                q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                              .arg(QLatin1String(tables[t][0]), QLatin1String(tables[t][1])));
                q.addBindValue(name);
                ok = ok && q.exec();
            }
        }
        ok = ok && exec(q, QStringLiteral("INSERT INTO tblContragent (Contragent_Name, UAdres) "
                                          "VALUES ('ООО «Мода-Опт»', '115054, г. Москва, "
                                          "ул. Дубининская, д. 57, стр. 1, офис 305')"));
        q.prepare(QStringLiteral(
            "INSERT INTO tblCard (Card_Group, Card_Name, Card_Price, Card_Unit, Tag, id_Country, "
            "id_Contragent, Articul, id_Mark, Sertificat, Barcode, id_Material, id_Razmer) "
            "VALUES (?, ?, ?, 'шт.', ?, ?, 1, ?, ?, 'Товар сетифицирован', ?, ?, ?)"));
        // addBindValue fills the ten ? placeholders in order, so the binds must follow the
        // statement's column order; the unit, contragent and certificate text are written into the
        // SQL itself.
        for (int i = 0; ok && i < cards; ++i) {
            q.addBindValue(QStringLiteral("Группа %1").arg(i % 10));
            q.addBindValue(QStringLiteral("%1 № %2").arg(goods[i % goods.size()]).arg(i + 1));
            // Example: i = 150 gives 99 + 5550 + 50 / 100.0 = 5649.5.
            q.addBindValue(99 + (i * 37) % 9900 + (i % 100) / 100.0);
            // Tag receives the copies argument, so every card has the same number of tag copies.
            q.addBindValue(copies);
            q.addBindValue(1 + i % 4);
            q.addBindValue(QStringLiteral("АР-%1").arg(10000 + i));
            q.addBindValue(1 + i % 4);
            // ean13 keeps only the last nine digits of the body it is given.
            q.addBindValue(ean13(i * 7919LL + 12345));
            q.addBindValue(1 + i % 3);
            q.addBindValue(1 + i % 6);
            ok = q.exec();
        }
        ok = ok && exec(q, QStringLiteral("COMMIT"));
    }
    // Called after the block has closed, so no QSqlDatabase or QSqlQuery still holds the default
    // connection.
    QSqlDatabase::removeDatabase(QSqlDatabase::defaultConnection);
    if (!ok)
        std::fprintf(stderr, "cannot fill %s\n", qPrintable(path));
    return ok ? 0 : 1;
}
