/*
 * Builds the benchmark base by copying the empty base file to `path` and filling the copy through
 * its own SQLite connection, named "gen", inside one transaction. The reference lists go in first,
 * then the cards, whose id columns cycle over those lists. processCpuMs reads this process's CPU
 * clock for the benchmarks' figures.
 */
#include "benchbase.h"

#include "barcodevalue.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <time.h>

void makeBenchBase(const QString &emptyBase, const QString &path, int cards, bool oneTag) {
    // QFile::copy does not overwrite an existing file, so a base left by an earlier run is removed
    // first.
    QFile::remove(path);
    if (!QFile::copy(emptyBase, path))
        qFatal("cannot copy %s", qPrintable(emptyBase));
    // The copy keeps the source's permissions; owner read and write are set so SQLite can write to
    // the new base.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "gen");
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        QSqlQuery q(db);
        // All inserts share one transaction, so SQLite does not commit after each row.
        q.exec("BEGIN");
        // Prepares the insert once and binds "stem i" for i = 1..n, e.g. stem "Марка" and i = 3
        // give "Марка 3".
        const auto names = [&](const char *table, const char *column, int n, const char *stem) {
            q.prepare(QString("INSERT INTO %1 (%2) VALUES (?)").arg(table, column));
            for (int i = 1; i <= n; ++i) {
                q.addBindValue(QString("%1 %2").arg(QString::fromUtf8(stem)).arg(i));
                q.exec();
            }
        };
        names("tblCountry", "Country_Name", 40, "Страна");
        names("tblMark", "Mark_Name", 150, "Марка");
        names("tblMaterial", "Material_Name", 60, "Состав");
        names("tblRazmer", "Razmer_Name", 30, "Размер");
        q.prepare("INSERT INTO tblContragent (Contragent_Name, UAdres) VALUES (?, ?)");
        for (int i = 1; i <= 300; ++i) {
            q.addBindValue(QString("ООО Поставщик %1").arg(i));
            q.addBindValue(QString("г. Москва, ул. Складская, д. %1").arg(i));
            q.exec();
        }
        q.prepare("INSERT INTO tblCard (Card_Group, Card_Name, Card_Price, Card_Unit, Tag, "
                  "DateChange, id_Country, id_Contragent, Articul, id_Mark, Sertificat, Memo, "
                  "Barcode, id_Material, id_Razmer) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < cards; ++i) {
            // Twelve digits: "46" and i padded to ten digits, e.g. i = 7 gives "460000000007";
            // gs1CheckDigit adds the thirteenth.
            const QString twelve = QString("46%1").arg(i, 10, 10, QChar('0'));
            q.addBindValue(QString("Группа %1").arg(i % 60));
            q.addBindValue(QString("Товар номер %1").arg(i));
            // Price in hundredths, e.g. i = 3 gives 111 / 100 = 1.11.
            q.addBindValue(double((i * 37) % 500000) / 100.0);
            q.addBindValue("шт.");
            // One tag per card for oneTag, otherwise the tags cycle 1, 2, 3.
            q.addBindValue(oneTag ? 1 : 1 + i % 3);
            q.addBindValue("2026-12-01 10:00:00");
            // The id columns run 1..40, 1..300, 1..150, 1..60 and 1..30, one for each row inserted
            // into the matching list above.
            q.addBindValue(1 + i % 40);
            q.addBindValue(1 + i % 300);
            q.addBindValue(QString("АРТ-%1").arg(i));
            q.addBindValue(1 + i % 150);
            q.addBindValue("Товар сетифицирован");
            q.addBindValue(QString());
            q.addBindValue(twelve + gs1CheckDigit(twelve));
            q.addBindValue(1 + i % 60);
            q.addBindValue(1 + i % 30);
            // A failed card insert ends the whole program.
            if (!q.exec())
                qFatal("%s", qPrintable(q.lastError().text()));
        }
        q.exec("COMMIT");
        db.close();
    }
    QSqlDatabase::removeDatabase("gen");
}

// Seconds times 1000 plus nanoseconds divided by 1,000,000, so any part under a millisecond is
// dropped.
qint64 processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
