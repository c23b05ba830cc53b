// Price tags to PDF: builds N tags of 58 × 40 mm, 3 × 7 to an A4 sheet, and writes the PDF.
// Usage: bench_reportpdf <tags> <output.pdf> [kept]; prints the times, CPU, peak memory and file
// size. By default pages flow to the writer as the batch tool writes them (built on a second
// thread, each dropped once written); "kept" builds every page first, as the preview does. Run
// each size in its own process so the peak memory is that run's own.

#include "pdfwriter.h"
#include "report.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>

#include <sys/resource.h>

#include <cstdio>
#include <ctime>

namespace {

// Turns rusage times, given as whole seconds plus microseconds, into fractional seconds.
double seconds(const timeval &t) {
    return t.tv_sec + t.tv_usec / 1e6;
}

// CPU time of the calling thread only, here the main thread that runs writePdf; main prints it as
// the writer thread's share.
double threadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Positions and sizes are given in millimetres and wrapped in Mm; the two empty braces leave the
// fields between the box and the content at their defaults.
ReportObject text(const QString &name, const QString &content, double x, double y, double w,
                  double h, double size, HAlign align = HAlign::Left, bool bold = false) {
    TextContent t;
    t.text = content;
    t.fontSize = size;
    t.hAlign = align;
    t.bold = bold;
    return ReportObject{name, Mm(x), Mm(y), Mm(w), Mm(h), {}, {}, t};
}

ReportDocument tagTemplate() {
    // An empty text object 1 mm inside the 58 × 40 mm tag; its four 0.3 mm black lines draw the
    // tag's border.
    ReportObject frame = text(QStringLiteral("Frame"), QString(), 1, 1, 56, 38, 8);
    frame.frame.left = frame.frame.top = frame.frame.right =
        frame.frame.bottom = {true, Mm(0.3), Qt::black};
    // Bracketed text such as [tbl_Print."Card_Name"] is filled from the record's field of that
    // name.
    ReportObject name = text(QStringLiteral("Name"), QStringLiteral("[tbl_Print.\"Card_Name\"]"), 2,
                             5, 54, 9, 11, HAlign::Center, true);
    name.as<TextContent>()->shrinkToFit = true;
    // An EAN13 barcode 30 × 13 mm at the tag's lower left, drawn from the record's Barcode field.
    const ReportObject barcode{QStringLiteral("Code"),
                               Mm(2),
                               Mm(25),
                               Mm(30),
                               Mm(13),
                               {},
                               {},
                               BarcodeContent{QStringLiteral("EAN13"),
                                              QStringLiteral("[tbl_Print.\"Barcode\"]"), true, 0,
                                              Qt::black}};
    ReportBand band;
    band.kind = BandKind::MasterData;
    band.height = Mm(40);
    // This name is the one given to the MemoryDataSource in main, which is how the band finds its
    // records.
    band.dataSource = QStringLiteral("frDBDataSet1");
    band.objects = {
        frame,
        text(QStringLiteral("Org"), QStringLiteral("[Организация]"), 2, 1.5, 54, 3.5, 6,
             HAlign::Center),
        name,
        text(QStringLiteral("Price"), QStringLiteral("[Стоимость]"), 2, 14.5, 54, 7, 16,
             HAlign::Right, true),
        text(QStringLiteral("Unit"), QStringLiteral("за [tbl_Print.\"Card_Unit\"]"), 2, 16, 20, 4,
             7),
        text(QStringLiteral("Country"), QStringLiteral("[tbl_Print.\"txt_Country\"]"), 2, 21.5, 54,
             3.5, 7),
        barcode,
        text(QStringLiteral("Price2"), QStringLiteral("[tbl_Print.\"Card_Price\" #,##0.00]"), 33,
             30, 23, 5, 9, HAlign::Right),
    };
    ReportPage page; // A4: 3 × 58 = 174 of 210 mm across, 7 × 40 = 280 of 297 mm down
    // (210 − 174) / 2 = 18 mm on each side and (297 − 280) / 2 = 8.5 mm at top and bottom centre
    // the 3 × 7 grid.
    page.marginLeft = page.marginRight = Mm(18);
    page.marginTop = page.marginBottom = Mm(8.5);
    page.columns = 3;
    page.bands = {band};
    ReportDocument document;
    document.pages = {page};
    return document;
}

// Same check-digit rule as the cards bench: n = 0 gives 460000000000, whose weighted sum is 22, so
// the check digit is 8.
QString ean13(int n) {
    QString digits = QStringLiteral("460%1").arg(n, 9, 10, QLatin1Char('0'));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += digits[i].digitValue() * (i % 2 ? 3 : 1);
    return digits + QString::number((10 - sum % 10) % 10);
}

} // namespace

int main(int argc, char *argv[]) {
    // Set before QGuiApplication is made, so the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_reportpdf <tags> <output.pdf>\n");
        return 2;
    }
    const int count = QString::fromLocal8Bit(argv[1]).toInt();
    const QString path = QString::fromLocal8Bit(argv[2]);

    MemoryDataSource source(QStringLiteral("frDBDataSet1"), QStringLiteral("tbl_Print"),
                            {QStringLiteral("Card_Name"), QStringLiteral("Card_Price"),
                             QStringLiteral("Card_Unit"), QStringLiteral("txt_Country"),
                             QStringLiteral("Barcode")});
    const QStringList kinds = {QStringLiteral("Платье летнее"), QStringLiteral("Брюки мужские"),
                               QStringLiteral("Куртка демисезонная с капюшоном и поясом"),
                               QStringLiteral("Носки")};
    // Four names rotate, and prices run from 99.5 to 5098.5, repeating every 5000 tags.
    for (int i = 0; i < count; ++i) {
        source.addRecord({QStringLiteral("%1, арт. %2").arg(kinds[i % kinds.size()]).arg(1000 + i),
                          99.5 + i % 5000, QStringLiteral("шт"), QStringLiteral("Россия"),
                          ean13(i)});
    }
    Report report;
    report.setTitle(QStringLiteral("Веснота"));
    report.setDocument(tagTemplate());
    report.addDataSource(&source);
    // Supplies the two bracketed names that are not table fields. For the price, 1234.5 splits
    // into 1234 and qRound(50.0) = 50, with the second part padded to two digits.
    report.setValueCallback([&source](const QString &name, QVariant &value) {
        if (name == QStringLiteral("Организация")) {
            value = QStringLiteral("ООО «Веснота», г. Тверь");
        } else if (name == QStringLiteral("Стоимость")) {
            const double price = source.fieldValue(QStringLiteral("Card_Price")).toDouble();
            const int roubles = static_cast<int>(price);
            const int kopecks = qRound((price - roubles) * 100);
            value =
                QStringLiteral("%1 р. %2 к.").arg(roubles).arg(kopecks, 2, 10, QLatin1Char('0'));
        }
    });

    // Any third argument other than kept selects the flowing mode.
    const bool kept = argc > 3 && QByteArray(argv[3]) == "kept";
    QElapsedTimer timer;
    timer.start();
    QString error;
    qint64 built = 0;
    int pages = 0;
    if (kept) {
        // Every page is built and held before writing starts, so the peak memory includes the
        // whole prepared report.
        const std::unique_ptr<PreparedReport> prepared = report.prepare();
        built = timer.elapsed();
        pages = prepared->pageCount();
        if (!writePdf(*prepared, path, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    } else {
        const std::unique_ptr<PageFlow> flow = report.flow();
        built = timer.elapsed(); // planning only: the pages are built while they are written
        pages = flow->pageCount();
        if (!writePdf(*flow, path, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    // In kept mode, total − built is the PDF write alone; in flowing mode it also includes
    // building the pages.
    const qint64 total = timer.elapsed();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The peak is printed in megabytes from kilobytes, and the file size in units of 1048576
    // bytes.
    std::printf("%d tags, %d pages (%s): %s %lld ms, PDF %lld ms, total %lld ms, CPU %.2f s "
                "(writer thread %.2f s), peak RSS %.0f MB, file %.1f MB\n",
                count, pages, kept ? "kept" : "flowing", kept ? "build" : "plan", built,
                total - built, total, seconds(usage.ru_utime) + seconds(usage.ru_stime),
                threadCpu(), usage.ru_maxrss / 1024.0, QFileInfo(path).size() / 1048576.0);
    return 0;
}
