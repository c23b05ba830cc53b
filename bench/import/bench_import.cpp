// bench_import make ROWS CARDS FOLDER: writes FOLDER/goods.csv and FOLDER/goods.xlsx with ROWS
// goods, and FOLDER/bench.cloth with CARDS cards (every other row of the file is in the base).
// bench_import run FILE BASE: imports the file as the window and vestora-import do (read,
// check, write in one transaction) and prints the times and the peak resident memory; run it
// in a process of its own so the peak is the import's.
#include "benchbase.h"
#include "connection.h"
#include "importcards.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>
#include <sys/resource.h>

#include <cstdio>

namespace {

// Example: i = 7 gives 46 followed by 00000000007, thirteen digits in all. Different i below 10^11
// give different barcodes, which lets writeBase match cards to file rows.
QString barcode(int i) {
    return QStringLiteral("46%1").arg(i, 11, 10, QLatin1Char('0'));
}

// Used both for file rows and for base cards, so a card and its matching row carry the same name.
QString name(int i) {
    return QStringLiteral("Платье трикотажное модель %1").arg(i);
}

// One file row in kHeader's column order. The price has a decimal comma: i = 123 gives 623,23.
// Quantity cycles from 1 to 3, size from 40 to 54 in steps of 2, and the country alternates, so
// many values repeat.
QStringList row(int i) {
    return {QStringLiteral("ART-%1").arg(i),
            name(i),
            QStringLiteral("Платья"),
            QStringLiteral("%1,%2").arg(500 + i % 5000).arg(i % 100, 2, 10, QLatin1Char('0')),
            QString::number(1 + i % 3),
            barcode(i),
            QString::number(40 + 2 * (i % 8)),
            i % 2 ? QStringLiteral("Россия") : QStringLiteral("Турция"),
            QStringLiteral("Марка %1").arg(i % 40),
            QStringLiteral("хлопок 95%, эластан 5%")};
}

// The first row of both the CSV and the workbook; every data row follows the same column order.
const QStringList kHeader = {"Артикул",  "Наименование", "Группа", "Цена",  "Кол-во",
                             "Штрихкод", "Размер",       "Страна", "Марка", "Состав"};

// The header and all rows are held in memory and turned into text by toCsv in one go, so the file
// is written with a single call.
void writeCsv(const QString &path, int rows) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QList<QStringList> all = {kHeader};
    for (int i = 0; i < rows; ++i)
        all.append(row(i));
    f.write(toCsv(all).toUtf8());
}

QString xmlEscape(const QString &t) {
    return t.toHtmlEscaped();
}

// Each part is a separate zip entry, closed before the next part is added to the same archive.
void addPart(QuaZip &zip, const QString &name, const QByteArray &bytes) {
    QuaZipFile f(&zip);
    f.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
    f.write(bytes);
    f.close();
}

// A minimal workbook as spreadsheet programs write it: shared strings, numbers as numbers.
void writeXlsx(const QString &path, int rows) {
    QuaZip zip(path);
    zip.open(QuaZip::mdCreate);
    addPart(
        zip, "[Content_Types].xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>)");
    addPart(
        zip, "_rels/.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    addPart(
        zip, "xl/workbook.xml",
        R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Товары" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    addPart(
        zip, "xl/_rels/workbook.xml.rels",
        R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)");
    QHash<QString, int> index;
    QStringList strings;
    // Returns a string's index in the shared-strings table and adds the string on first sight.
    // Repeated values such as the group get one entry each, and the cell's <v> holds only the
    // index.
    const auto shared = [&](const QString &s) {
        auto it = index.find(s);
        if (it == index.end()) {
            it = index.insert(s, int(strings.size()));
            strings.append(s);
        }
        return *it;
    };
    QString sheet;
    QTextStream out(&sheet);
    out << R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    // r = -1 is the header row. Sheet rows count from 1, so the header lands on row 1 and data row
    // r on row r + 2.
    for (int r = -1; r < rows; ++r) {
        const QStringList cells = r < 0 ? kHeader : row(r);
        out << "<row r=\"" << r + 2 << "\">";
        for (int c = 0; c < cells.size(); ++c) {
            // The column letter is A plus the index, which covers these ten columns, A to J.
            const QString ref = QString(QChar(u'A' + c)) + QString::number(r + 2);
            // Price, quantity and barcode become numeric cells, with the price's comma turned into
            // the point the format needs. Every other cell, and the whole header, is a shared
            // string.
            if (r >= 0 && (c == 3 || c == 4 || c == 5)) {
                QString v = cells[c];
                v.replace(u',', u'.');
                out << "<c r=\"" << ref << "\"><v>" << v << "</v></c>";
            } else {
                out << "<c r=\"" << ref << "\" t=\"s\"><v>" << shared(cells[c]) << "</v></c>";
            }
        }
        out << "</row>";
    }
    out << "</sheetData></worksheet>";
    // QTextStream buffers its output, so it is flushed before the sheet text is encoded.
    out.flush();
    addPart(zip, "xl/worksheets/sheet1.xml", sheet.toUtf8());
    QString sst = QStringLiteral(
        R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)");
    // Strings are written in the order their indices were given, and escaped so that any & or < in
    // a value stays valid XML.
    for (const QString &s : strings)
        sst += QStringLiteral("<si><t>") + xmlEscape(s) + QStringLiteral("</t></si>");
    sst += QStringLiteral("</sst>");
    addPart(zip, "xl/sharedStrings.xml", sst.toUtf8());
    zip.close();
}

// A base of `cards` cards; card i has the file's row 2i's barcode, so half of the file's
// first 2×cards rows update a card.
void writeBase(const QString &path, int cards) {
    // Vestora.dat is copied into place after removing any old file, since QFile::copy does not
    // overwrite. Owner read and write are then set so SQLite can write the copy whatever the
    // template's permissions.
    QFile::remove(path);
    QFile::copy(QStringLiteral(VESTORA_PROGRAM_DIR "/Vestora.dat"), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "make");
        db.setDatabaseName(path);
        db.open();
        // All inserts share one transaction, so SQLite commits once rather than once per card.
        db.transaction();
        QSqlQuery q(db);
        q.prepare("INSERT INTO tblCard (Card_Group, Card_Name, Card_Price, Card_Unit, Tag, "
                  "Articul, Barcode) VALUES ('Платья', ?, 100, 'шт.', 1, ?, ?)");
        for (int i = 0; i < cards; ++i) {
            // Card i takes row 2i's name, reference and barcode: with 3 cards, rows 0, 2 and 4
            // match a card and rows 1, 3 and 5 do not.
            const int r = 2 * i;
            q.bindValue(0, name(r));
            q.bindValue(1, QStringLiteral("ART-%1").arg(r));
            q.bindValue(2, barcode(r));
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase("make");
}

// On Linux, ru_maxrss is in kilobytes, so main divides by 1024 to print megabytes.
long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Argument order is make ROWS CARDS FOLDER: args[2] is the row count, args[3] the card count
    // and args[4] the folder; text that is not a number reads as 0.
    if (args.size() == 5 && args[1] == u"make") {
        const int rows = args[2].toInt();
        const QString folder = args[4];
        writeCsv(folder + QStringLiteral("/goods.csv"), rows);
        writeXlsx(folder + QStringLiteral("/goods.xlsx"), rows);
        writeBase(folder + QStringLiteral("/bench.cloth"), args[3].toInt());
        return 0;
    }
    if (args.size() != 4 || args[1] != u"run") {
        std::fputs("bench_import make ROWS CARDS FOLDER | run FILE BASE\n", stderr);
        return 1;
    }
    const QString file = args[2];
    const QString base = args[3];
    // total covers the whole run, while step is restarted after the read so the read and the
    // import are timed apart.
    QElapsedTimer total, step;
    total.start();
    step.start();
    // CPU time is measured as differences from one start value: the import's share is the total so
    // far minus the read's share.
    const qint64 cpuStart = processCpuMs();
    const SheetFile read = readSheetFile(file);
    const qint64 readMs = step.restart();
    const qint64 readCpu = processCpuMs() - cpuStart;
    Connection connection;
    connection.setDatabasePath(base);
    connection.open();
    CardImporter importer(&connection, read.sheet, guessMapping(read.sheet), {});
    const ImportSummary summary = importer.run();
    const qint64 importMs = step.elapsed();
    const qint64 importCpu = processCpuMs() - cpuStart - readCpu;
    // rows.size() - 1 leaves the header row out of the count.
    std::printf("%s (%.1f MB), %d rows: read %lld ms (CPU %lld ms), check and write %lld ms "
                "(CPU %lld ms), total %.2f s (CPU %.2f s); %s; peak RSS %ld MB\n",
                qPrintable(file), QFile(file).size() / 1e6, int(read.sheet.rows.size()) - 1, readMs,
                readCpu, importMs, importCpu, total.elapsed() / 1000.0,
                (readCpu + importCpu) / 1000.0, qPrintable(summary.text()), peakKb() / 1024);
    // Exit code 4 marks a run in which some rows were rejected, and 0 a run in which none were.
    return summary.rejected.isEmpty() ? 0 : 4;
}
