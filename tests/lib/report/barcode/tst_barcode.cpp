/*
 * Checks the Barcode module's naming, validation, check-digit completion and painting by drawing
 * codes onto white images scaled to millimetres and inspecting their pixels. MmCanvas sizes an
 * image from millimetres and a resolution, paintMm paints into it at one painter unit per
 * millimetre, and countPixels, the colour predicates and zbarDecode read the result back. The
 * pixel checks measure bar runs in printer dots, confine ink to the frame and look for the red
 * error box; decoding runs the external zbarimg tool and is skipped when it is absent.
 */
#include "barcode.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Lets BarcodeType serve as a QTest data column and a QFETCH target.
Q_DECLARE_METATYPE(BarcodeType)

namespace {

const qreal mmPerInch = 25.4;

// An image of `size` millimetres at `dpi`, white, with the painter's units in millimetres.
struct MmCanvas {
    QImage image;
    // White RGB32 image whose pixel size is the millimetre size at dpi; 50 mm at 300 dpi is 50 ×
    // 300 / 25.4 ≈ 590.6, rounded to 591 px.
    MmCanvas(QSizeF sizeMm, int dpi)
        : image(qRound(sizeMm.width() * dpi / mmPerInch), qRound(sizeMm.height() * dpi / mmPerInch),
                QImage::Format_RGB32) {
        image.fill(Qt::white);
        // Stores the resolution in the image, about 11811 dots per metre at 300 dpi, so a saved
        // PNG carries it too.
        image.setDotsPerMeterX(qRound(dpi / mmPerInch * 1000));
        image.setDotsPerMeterY(qRound(dpi / mmPerInch * 1000));
    }
    // Converts a millimetre rectangle to pixels at dpi; toAlignedRect rounds outward, so every
    // pixel the frame touches counts as inside.
    QRect toPixels(const QRectF &mm, int dpi) const {
        const qreal k = dpi / mmPerInch;
        return QRectF(mm.topLeft() * k, mm.size() * k).toAlignedRect();
    }
};

// Paints through a painter scaled by dots per millimetre, so rectMm and all drawing are in
// millimetres; the painter finishes when it leaves scope after the paint call returns.
bool paintMm(MmCanvas *canvas, int dpi, const QRectF &rectMm, BarcodeType type,
             const QString &value, const BarcodeOptions &options, QString *error) {
    QPainter painter(&canvas->image);
    painter.scale(dpi / mmPerInch, dpi / mmPerInch);
    return Barcode::paint(&painter, rectMm, type, value, options, error);
}

// Any near-black pixel, including antialiased edges and dark colours such as navy.
bool isDark(QRgb c) {
    return qRed(c) < 80 && qGreen(c) < 80 && qBlue(c) < 80;
}
// Exact colours, used to tell whether a code came out in the requested colour with no pixel of the
// other.
bool isBlack(QRgb c) {
    return c == qRgb(0, 0, 0);
}
bool isNavy(QRgb c) {
    return c == qRgb(0, 0, 128);
}
// The error box's red, with loose bounds so blended edge pixels still count.
bool isRed(QRgb c) {
    return qRed(c) > 150 && qGreen(c) < 100 && qBlue(c) < 100;
}

// Counts pixels matching pred inside area or, with inside false, everywhere outside it; each call
// scans the whole image.
int countPixels(const QImage &image, const QRect &area, bool (*pred)(QRgb), bool inside = true) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (area.contains(x, y) == inside && pred(image.pixel(x, y)))
                ++n;
        }
    }
    return n;
}

// Saves the image as PNG in a throwaway directory and returns zbarimg's raw decoded text, trimmed;
// an unsaved image gives a marker that matches no expected value, and a failed decode gives an
// empty string.
QString zbarDecode(const QImage &image) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(path))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    // Waits up to a minute for the tool before reading whatever it printed.
    zbar.waitForFinished(60000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

} // namespace

class TestBarcode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void namesRoundTrip();
    void validate_data();
    void validate();
    void decodes_data();
    void decodes();
    void modulesOnWholeDots_data();
    void modulesOnWholeDots();
    void widthAtPrinterResolutions_data();
    void widthAtPrinterResolutions();
    void checkNamesAddedCheckDigit_data();
    void checkNamesAddedCheckDigit();
    void invalidValueDrawsErrorBox_data();
    void invalidValueDrawsErrorBox();
    void repeatedValuesDrawTheirOwnCodes();
};

void TestBarcode::namesRoundTrip() {
    const QList<BarcodeType> types = allBarcodeTypes();
    // The listed types must be exactly the enum values up to and including Gs1DataMatrix.
    QCOMPARE(types.size(), int(BarcodeType::Gs1DataMatrix) + 1);
    QSet<QString> names;
    QSet<QString> titles;
    for (BarcodeType type : types) {
        const QString name = barcodeTypeName(type);
        QVERIFY(!name.isEmpty());
        // Names are collected lower-cased, so two names differing only in case collide and fail
        // the size check below.
        names.insert(name.toLower());
        titles.insert(barcodeTypeTitle(type));
        BarcodeType back = BarcodeType::Code39;
        // Each name must parse back to the type it came from.
        QVERIFY2(barcodeTypeFromName(name, &back), qPrintable(name));
        QCOMPARE(back, type);
    }
    QCOMPARE(names.size(), types.size());
    QCOMPARE(titles.size(), types.size());
    QCOMPARE(barcodeTypeName(BarcodeType::Ean13), QStringLiteral("EAN13"));
    QCOMPARE(barcodeTypeTitle(BarcodeType::QrCode), QStringLiteral("QR Code"));
    BarcodeType unknown = BarcodeType::Code39;
    // Unknown and empty names must both be rejected.
    QVERIFY(!barcodeTypeFromName(QStringLiteral("Aztec"), &unknown));
    QVERIFY(!barcodeTypeFromName(QString(), &unknown));
}

void TestBarcode::validate_data() {
    QTest::addColumn<BarcodeType>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason"); // empty: valid

    // An empty reason marks a valid row.
    const QString ok;
    QTest::newRow("EAN-13 with check digit") << BarcodeType::Ean13 << "4601234567893" << ok;
    // Twelve digits are accepted with the check digit computed: weights 1 and 3 from the left give
    // 4+18+0+3+2+9+4+15+6+21+8+27 = 117, and 10 − 7 = 3.
    QTest::newRow("EAN-13 check digit computed") << BarcodeType::Ean13 << "460123456789" << ok;
    // The expected message names the right digit, 3, as computed for the row above.
    QTest::newRow("EAN-13 wrong check digit")
        << BarcodeType::Ean13 << "4601234567890"
        << "Неверная контрольная цифра EAN-13 (должна быть 3)";
    QTest::newRow("EAN-13 letters") << BarcodeType::Ean13 << "46012345678AB"
                                    << "Недопустимые символы для EAN-13";
    QTest::newRow("EAN-13 empty") << BarcodeType::Ean13 << ""
                                  << "Пустое значение штрихкода";
    QTest::newRow("EAN-13 too short") << BarcodeType::Ean13 << "46012"
                                      << "Неверная длина значения для EAN-13";
    QTest::newRow("EAN-8 wrong check digit") << BarcodeType::Ean8 << "46012341"
                                             << "Неверная контрольная цифра EAN-8 (должна быть 0)";
    QTest::newRow("UPC-A wrong check digit") << BarcodeType::UpcA << "036000291453"
                                             << "Неверная контрольная цифра UPC-A (должна быть 2)";
    QTest::newRow("UPC-E0 with check digit") << BarcodeType::UpcE0 << "01234565" << ok;
    QTest::newRow("UPC-E0 wrong check digit")
        << BarcodeType::UpcE0 << "01234566"
        << "Неверная контрольная цифра UPC-E0 (должна быть 5)";
    QTest::newRow("UPC-E1 given number system 0") << BarcodeType::UpcE1 << "0123456"
                                                  << "UPC-E1 начинается с цифры 1";
    QTest::newRow("UPC-E1") << BarcodeType::UpcE1 << "123456" << ok;
    QTest::newRow("Code 128 A lowercase") << BarcodeType::Code128A << "Abc"
                                          << "Недопустимые символы для Code 128 A";
    QTest::newRow("Code 128 C odd length") << BarcodeType::Code128C << "12345"
                                           << "Для Code 128 C нужно чётное число цифр";
    QTest::newRow("Code 128 B Cyrillic") << BarcodeType::Code128B << "Юбка"
                                         << "Недопустимые символы для Code 128 B";
    QTest::newRow("Code 39 lowercase") << BarcodeType::Code39 << "abc"
                                       << "Недопустимые символы для Code 39";
    QTest::newRow("Code 39 extended lowercase") << BarcodeType::Code39Extended << "abc" << ok;
    QTest::newRow("Code 93 lowercase") << BarcodeType::Code93 << "abc"
                                       << "Недопустимые символы для Code 93";
    QTest::newRow("Code 93 extended lowercase") << BarcodeType::Code93Extended << "abc" << ok;
    QTest::newRow("Codabar without guards") << BarcodeType::Codabar << "12-34" << ok;
    QTest::newRow("Codabar unclosed guard") << BarcodeType::Codabar << "A1234"
                                            << "Недопустимые символы для Codabar";
    QTest::newRow("PostNet 6 digits") << BarcodeType::PostNet << "123456"
                                      << "Неверная длина значения для PostNet";
    QTest::newRow("UPC 5-digit supplement") << BarcodeType::UpcSupp5 << "52495" << ok;
    QTest::newRow("UPC 2-digit supplement, 3 digits") << BarcodeType::UpcSupp2 << "123"
                                                      << "Неверная длина значения для UPC Supp 2";
    QTest::newRow("EAN-128 with AI") << BarcodeType::Ean128B << "[01]04601234567893[10]Ab1" << ok;
    QTest::newRow("EAN-128 AI in parentheses")
        << BarcodeType::Ean128C << "(01)04601234567893" << ok;
    QTest::newRow("EAN-128 without AI") << BarcodeType::Ean128B << "04601234567893"
                                        << "Для EAN-128 B нужны коды AI в скобках: [01]…";
    // zint only warns about this one; it must not be drawn.
    QTest::newRow("EAN-128 GTIN with wrong check digit")
        << BarcodeType::Ean128C << "[01]04601234567890"
        << "Недопустимое значение для EAN-128 C";
    QTest::newRow("EAN-128 C letters") << BarcodeType::Ean128C << "[10]AB"
                                       << "Недопустимые символы для EAN-128 C";
    QTest::newRow("QR Cyrillic") << BarcodeType::QrCode << "Веснота 123" << ok;
    QTest::newRow("GS1 DataMatrix") << BarcodeType::Gs1DataMatrix << "[01]04601234567893" << ok;
    QTest::newRow("I2of5 letters") << BarcodeType::Code2of5Interleaved << "12A4"
                                   << "Недопустимые символы для 2 of 5 Interleaved";
    // A 200-character value is over Code 39's length limit and must be refused with its own
    // message.
    QTest::newRow("Code 39 too long")
        << BarcodeType::Code39 << QString(200, u'A') << "Слишком длинное значение для Code 39";
}

void TestBarcode::validate() {
    QFETCH(BarcodeType, type);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    // Seeded with a non-empty value, so an invalid row whose validate leaves the error untouched
    // fails the comparison; for valid rows the error is not checked.
    QString error = QStringLiteral("stale");
    // validate must return true exactly when the row expects no reason.
    QCOMPARE(Barcode::validate(type, value, &error), reason.isEmpty());
    if (!reason.isEmpty())
        QCOMPARE(error, reason);
}

void TestBarcode::decodes_data() {
    QTest::addColumn<BarcodeType>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSizeF>("sizeMm");

    // Linear codes get a 50 × 22 mm frame and square ones 24 × 24 mm; rows rotated by 90 or 270
    // use tall frames instead.
    const QSizeF linear(50, 22);
    const QSizeF square(24, 24);
    QTest::newRow("EAN-13 300 dpi") << BarcodeType::Ean13 << "4601234567893"
                                    << "4601234567893" << 300 << 0 << linear;
    // Twelve digits at a small size and label-printer resolution must still decode, with the
    // computed check digit appended.
    QTest::newRow("EAN-13 203 dpi small") << BarcodeType::Ean13 << "460123456789"
                                          << "4601234567893" << 203 << 0 << QSizeF(31, 15);
    QTest::newRow("EAN-13 rotated 90") << BarcodeType::Ean13 << "4601234567893"
                                       << "4601234567893" << 203 << 90 << QSizeF(22, 40);
    QTest::newRow("EAN-8") << BarcodeType::Ean8 << "4601234"
                           << "46012340" << 300 << 0 << linear;
    // The 11-digit UPC-A value decodes as 13 digits with a leading 0 and the check digit added.
    QTest::newRow("UPC-A") << BarcodeType::UpcA << "03600029145"
                           << "0036000291452" << 300 << 0 << linear;
    QTest::newRow("Code 128 B") << BarcodeType::Code128B << "Vestora-42 ok"
                                << "Vestora-42 ok" << 300 << 180 << linear;
    QTest::newRow("Code 128 C") << BarcodeType::Code128C << "12345678"
                                << "12345678" << 300 << 0 << linear;
    QTest::newRow("Code 39") << BarcodeType::Code39 << "VESTORA 7"
                             << "VESTORA 7" << 300 << 270 << QSizeF(22, 60);
    QTest::newRow("Code 93") << BarcodeType::Code93 << "TAG-2026"
                             << "TAG-2026" << 300 << 0 << linear;
    QTest::newRow("2 of 5 interleaved") << BarcodeType::Code2of5Interleaved << "12345670"
                                        << "12345670" << 300 << 0 << linear;
    QTest::newRow("QR Cyrillic") << BarcodeType::QrCode << "Веснота 123"
                                 << "Веснота 123" << 300 << 0 << square;
    QTest::newRow("QR 203 dpi") << BarcodeType::QrCode << "https://example.org/tag/42"
                                << "https://example.org/tag/42" << 203 << 90 << square;
}

void TestBarcode::decodes() {
    QFETCH(BarcodeType, type);
    QFETCH(QString, value);
    QFETCH(QString, decoded);
    QFETCH(int, dpi);
    QFETCH(int, rotation);
    QFETCH(QSizeF, sizeMm);
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        QSKIP("zbarimg is not installed");

    // The frame sits 5 mm from each edge of a canvas 10 mm larger, leaving a margin where any
    // stray ink shows up.
    const QRectF rectMm(QPointF(5, 5), sizeMm);
    MmCanvas canvas(sizeMm + QSizeF(10, 10), dpi);
    BarcodeOptions options;
    options.rotation = rotation;
    QString error;
    QVERIFY2(paintMm(&canvas, dpi, rectMm, type, value, options, &error), qPrintable(error));
    // A successful paint must also leave the error text empty.
    QVERIFY(error.isEmpty());
    QCOMPARE(zbarDecode(canvas.image), decoded);
    // Fitted inside its frame: nothing drawn outside.
    QCOMPARE(countPixels(canvas.image, canvas.toPixels(rectMm, dpi), isDark, false), 0);
}

void TestBarcode::modulesOnWholeDots_data() {
    QTest::addColumn<BarcodeType>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSizeF>("sizeMm");
    QTest::addColumn<int>("modules"); // from the first bar to the end of the last

    // Odd sizes on purpose: a plain scale gives fractions of a dot per module at 203 dpi.
    QTest::newRow("EAN-13") << BarcodeType::Ean13 << "4601234567893" << 0 << QSizeF(27.3, 12.1)
                            << 95;
    QTest::newRow("Code 128 rotated")
        << BarcodeType::Code128B << "Tag 0042" << 90 << QSizeF(11.7, 33.9) << 123;
    QTest::newRow("QR") << BarcodeType::QrCode << "Vesnota 123" << 0 << QSizeF(13.3, 13.3) << 21;
}

// At label-printer resolution every bar and space must be a whole number of modules of the
// same whole number of dots, otherwise cheap printers give unreadable codes.
void TestBarcode::modulesOnWholeDots() {
    QFETCH(BarcodeType, type);
    QFETCH(QString, value);
    QFETCH(int, rotation);
    QFETCH(QSizeF, sizeMm);
    QFETCH(int, modules);
    const int dpi = 203;
    // The frame's origin is off the dot grid as well: 3.1 mm is about 24.8 dots at 203 dpi.
    const QRectF rectMm(QPointF(3.1, 2.7), sizeMm);
    MmCanvas canvas(sizeMm + QSizeF(7, 7), dpi);
    BarcodeOptions options;
    options.rotation = rotation;
    // Without the human-readable text, the scan line crosses only bars and spaces.
    options.showText = false;
    QVERIFY(paintMm(&canvas, dpi, rectMm, type, value, options, nullptr));

    // Scan across the bars through the first row of a QR code or the middle of a linear code.
    const QImage &img = canvas.image;
    const QRect px = canvas.toPixels(rectMm, dpi);
    // Rotated by 90 or 270 degrees the bars lie across the frame, so the scan runs down the centre
    // column instead of along a row.
    const bool vertical = rotation == 90 || rotation == 270;
    const int length = vertical ? img.height() : img.width();
    // For a QR code, walks down the centre column to the first dark row, the top of the symbol,
    // and scans along that row.
    int firstRow = 0;
    while (type == BarcodeType::QrCode && !isDark(img.pixel(px.center().x(), firstRow)))
        ++firstRow;
    const int across = type == BarcodeType::QrCode ? firstRow : px.center().y();
    const auto dark = [&](int i) {
        const QRgb c = vertical ? img.pixel(px.center().x(), i) : img.pixel(i, across);
        // A pixel counts as dark when near-black or below mid-grey, so a partly covered edge pixel
        // is split at half coverage.
        return isDark(c) || qGray(c) < 128;
    };
    // first and last are the outermost dark dots on the scan line; the canvas margin around them
    // is white.
    int first = 0;
    while (!dark(first))
        ++first;
    int last = length - 1;
    while (!dark(last))
        --last;
    QList<int> runs;
    // The run starts at 1 for the dot at first; each colour change closes it, and the loop's
    // increment then makes the new run 1 at the dot that changed; going on to last + 1 closes the
    // final run.
    int run = 1;
    for (int i = first + 1; i <= last + 1; ++i, ++run) {
        if (i > last || dark(i) != dark(i - 1)) {
            runs.append(run);
            run = 0;
        }
    }
    // The narrowest run is taken as one module; if it is 2 dots, every run must be even and an
    // EAN-13 must span 95 × 2 = 190 dots.
    const int module = *std::min_element(runs.cbegin(), runs.cend());
    for (int r : runs)
        QVERIFY2(r % module == 0,
                 qPrintable(QStringLiteral("run of %1 dots, module %2").arg(r).arg(module)));
    QCOMPARE(last - first + 1, modules * module);
}

void TestBarcode::widthAtPrinterResolutions_data() {
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("dots"); // per module: the nearest to the fitted module
    const struct {
        double width;
        int dpi;
        int dots;
    } rows[] = {{27, 203, 2},
                {27, 300, 3},
                {27, 600, 6},
                {32, 203, 2},
                {32, 300, 3},
                {32, 600, 7},
                {44, 203, 3},
                // 4.6 dots would round to 5, but then the leading digit leaves the frame.
                {44, 300, 4},
                {44, 600, 9}};
    // Row names show width and resolution, such as "27 mm at 203 dpi".
    for (const auto &row : rows)
        QTest::addRow("%g mm at %d dpi", row.width, row.dpi) << row.width << row.dpi << row.dots;
}

// A frame's code keeps its drawn width at every resolution: whole-dot modules rounded to the
// nearest, so each module is within one printer dot of the fine 1200-dpi one; the digits are laid
// out for the rounded bars and stay clear of the guard bars; what is drawn is what the check
// measured; and the code reads back.
void TestBarcode::widthAtPrinterResolutions() {
    QFETCH(double, widthMm);
    QFETCH(int, dpi);
    QFETCH(int, dots);
    const QString value = QStringLiteral("4601234567893");
    const QSizeF sizeMm(widthMm, 12);
    // Module width in millimetres at the printer's resolution, and at 1200 dpi as the fine
    // reference; one dot is 25.4 / dpi mm, about 0.125 mm at 203 dpi.
    const double module = Barcode::moduleWidth(BarcodeType::Ean13, value, true, sizeMm, dpi);
    const double fine = Barcode::moduleWidth(BarcodeType::Ean13, value, true, sizeMm, 1200);
    const double dot = mmPerInch / dpi;
    // The module must be the expected whole number of dots: at 27 mm and 203 dpi, 2 dots of 0.125
    // mm, so the 95 modules span about 23.8 mm.
    QCOMPARE(qRound(module / dot), dots);
    // Rounding to whole dots may move the module by at most one dot from the 1200-dpi one; 1e-9
    // absorbs floating-point error.
    QVERIFY2(std::fabs(module - fine) <= dot + 1e-9,
             qPrintable(
                 QStringLiteral("bars %1 mm, at 1200 dpi %2 mm").arg(95 * module).arg(95 * fine)));
    // Never thinner than a single dot and exactly a whole number of dots; QCOMPARE on doubles
    // tolerates tiny relative differences.
    QVERIFY(module >= dot - 1e-9);
    QCOMPARE(qRound(module / dot) * dot, module);

    const QRectF rectMm(QPointF(4, 4), sizeMm);
    MmCanvas canvas(sizeMm + QSizeF(8, 8), dpi);
    QVERIFY(paintMm(&canvas, dpi, rectMm, BarcodeType::Ean13, value, {}, nullptr));
    const QImage &img = canvas.image;
    const QRect px = canvas.toPixels(rectMm, dpi);
    // With default options nothing, digits included, may be drawn outside the frame.
    QCOMPARE(countPixels(img, px, isDark, false), 0);
    const int moduleDots = qRound(module / dot);
    // The guard bars reach lower than the others; the row just above the digits crosses only
    // them, and below that, the digits.
    const int across = px.top() + px.height() / 4;
    int first = px.left();
    while (!isDark(img.pixel(first, across)))
        ++first;
    int last = px.right();
    while (!isDark(img.pixel(last, across)))
        --last;
    // The painted bars span exactly 95 modules of the computed dot width, so the drawing matches
    // what moduleWidth reported.
    QCOMPARE(last - first + 1, 95 * moduleDots);
    // Pixel column at the middle of module m, away from its edges.
    const auto column = [&](int m) { return first + m * moduleDots + moduleDots / 2; };
    int guardBottom = across;
    // Walks down the first guard bar, module 0, to its lowest dark row.
    while (isDark(img.pixel(column(0), guardBottom + 1)))
        ++guardBottom;
    int barBottom = across;
    // Modules 3 to 44 lie between the start and centre guards; for each one that is dark on the
    // scan row, walks down to its lowest dark row and keeps the deepest.
    for (int m = 3; m < 45; ++m) {
        int y = across;
        while (isDark(img.pixel(column(m), y)) && isDark(img.pixel(column(m), y + 1)))
            ++y;
        if (isDark(img.pixel(column(m), across)))
            barBottom = std::max(barBottom, y);
    }
    // The guards must reach below every data bar.
    QVERIFY(guardBottom > barBottom);
    // The spaces inside the guards stay white beside the digits.
    for (const int space : {1, 45, 47, 49, 93}) {
        for (int y = barBottom + 1; y <= guardBottom; ++y)
            QVERIFY2(!isDark(img.pixel(column(space), y)),
                     qPrintable(
                         QStringLiteral("ink in the guard space %1 at row %2").arg(space).arg(y)));
    }
    // Decoding is checked only when zbarimg is installed; the geometry checks above run either
    // way.
    if (!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        QCOMPARE(zbarDecode(img), value);
}

void TestBarcode::checkNamesAddedCheckDigit_data() {
    QTest::addColumn<BarcodeType>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("completed"); // empty: printed as given

    QTest::newRow("EAN-13 whole") << BarcodeType::Ean13 << "4601234567893"
                                  << "";
    // A 12-digit value gets its check digit appended: 036000291452 completes to 0360002914522.
    QTest::newRow("EAN-13 of 12 digits") << BarcodeType::Ean13 << "036000291452"
                                         << "0360002914522";
    QTest::newRow("EAN-8 of 7 digits") << BarcodeType::Ean8 << "4601234"
                                       << "46012340";
    QTest::newRow("UPC-A of 11 digits") << BarcodeType::UpcA << "03600029145"
                                        << "036000291452";
    QTest::newRow("Code 128 digits") << BarcodeType::Code128C << "460123456789"
                                     << "";
    // A value that fails validation reports no completed form.
    QTest::newRow("not drawn") << BarcodeType::Ean13 << "4601234567890"
                               << "";
}

void TestBarcode::checkNamesAddedCheckDigit() {
    QFETCH(BarcodeType, type);
    QFETCH(QString, value);
    QFETCH(QString, completed);
    // completed holds the full printed value when a digit was added and is empty otherwise.
    QCOMPARE(Barcode::check(type, value).completed, completed);
}

void TestBarcode::invalidValueDrawsErrorBox_data() {
    QTest::addColumn<BarcodeType>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");

    QTest::newRow("wrong check digit") << BarcodeType::Ean13 << "4601234567890"
                                       << "Неверная контрольная цифра EAN-13 (должна быть 3)";
    QTest::newRow("letters") << BarcodeType::Ean13 << "46O1234567893"
                             << "Недопустимые символы для EAN-13";
    QTest::newRow("empty") << BarcodeType::Ean13 << ""
                           << "Пустое значение штрихкода";
}

void TestBarcode::invalidValueDrawsErrorBox() {
    QFETCH(BarcodeType, type);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    const int dpi = 300;
    const QRectF rectMm(5, 5, 40, 20);
    MmCanvas canvas(QSizeF(50, 30), dpi);
    QString error;
    // Painting fails and reports the reason, yet still draws into the frame.
    QVERIFY(!paintMm(&canvas, dpi, rectMm, type, value, {}, &error));
    QCOMPARE(error, reason);
    const QRect px = canvas.toPixels(rectMm, dpi);
    // More than 100 red pixels inside the frame and no dark ones there, so the error box is drawn
    // and no bars are.
    QVERIFY(countPixels(canvas.image, px, isRed) > 100);
    QCOMPARE(countPixels(canvas.image, px, isDark), 0);
    // No red may appear outside the frame grown by 2 pixels, allowing for blending at the aligned
    // border.
    QCOMPARE(countPixels(canvas.image, px.adjusted(-2, -2, 2, 2), isRed, false), 0);
}

// Encoded codes are kept for the next tag: a value drawn again, at another size, resolution,
// rotation or colour, must come out as that value in that form, and a new value as the new one.
void TestBarcode::repeatedValuesDrawTheirOwnCodes() {
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        QSKIP("zbarimg is not installed");
    struct Draw {
        BarcodeType type;
        QString value;
        QString decoded; // empty: cannot be encoded
        int dpi;
        int rotation;
        QSizeF sizeMm;
        bool showText;
        QColor color;
    };
    const QString ean = QStringLiteral("4601234567893");
    const QString other = QStringLiteral("4600000000008");
    // Order matters: each repeat of ean or other differs from its earlier draw in resolution,
    // rotation, size, text or colour, the same digits then come as Code 128 C, and the invalid
    // value is drawn twice so a repeated failure must still fail.
    const Draw draws[] = {
        {BarcodeType::Ean13, ean, ean, 300, 0, QSizeF(50, 22), true, Qt::black},
        {BarcodeType::Ean13, other, other, 300, 0, QSizeF(50, 22), true, Qt::black},
        {BarcodeType::Ean13, ean, ean, 203, 90, QSizeF(22, 40), true, Qt::black},
        {BarcodeType::Ean13, ean, ean, 300, 0, QSizeF(31, 15), false, Qt::black},
        {BarcodeType::Ean13, other, other, 203, 180, QSizeF(40, 20), true, Qt::darkBlue},
        // The same digits as another symbology, and a wrong check digit after a good one.
        {BarcodeType::Code128C, QStringLiteral("460123456789"), QStringLiteral("460123456789"), 300,
         0, QSizeF(50, 22), true, Qt::black},
        {BarcodeType::Ean13, QStringLiteral("4601234567890"), QString(), 300, 0, QSizeF(50, 22),
         true, Qt::black},
        {BarcodeType::Ean13, QStringLiteral("4601234567890"), QString(), 300, 0, QSizeF(50, 22),
         true, Qt::black},
        {BarcodeType::Code128B, QStringLiteral("Tag 1"), QStringLiteral("Tag 1"), 300, 270,
         QSizeF(22, 50), true, Qt::black},
        {BarcodeType::Code128B, QStringLiteral("Tag 2"), QStringLiteral("Tag 2"), 300, 270,
         QSizeF(22, 50), true, Qt::black},
    };
    // Counts draws from 1 for the failure messages.
    int step = 0;
    for (const Draw &d : draws) {
        const QString where = QStringLiteral("draw %1, %2").arg(++step).arg(d.value);
        const QRectF rectMm(QPointF(5, 5), d.sizeMm);
        MmCanvas canvas(d.sizeMm + QSizeF(10, 10), d.dpi);
        BarcodeOptions options;
        options.rotation = d.rotation;
        options.showText = d.showText;
        options.color = d.color;
        QString error;
        const bool drawn = paintMm(&canvas, d.dpi, rectMm, d.type, d.value, options, &error);
        // A row must draw exactly when it has an expected decoding, and the error text must be set
        // exactly when it does not draw.
        QVERIFY2(drawn == !d.decoded.isEmpty(), qPrintable(where));
        QCOMPARE(error.isEmpty(), drawn);
        // validate without an error pointer must agree with the paint result.
        QCOMPARE(Barcode::validate(d.type, d.value), drawn);
        if (!drawn) {
            // A failed draw must show the red box; decoding and colour checks are skipped for it.
            QVERIFY2(countPixels(canvas.image, canvas.toPixels(rectMm, d.dpi), isRed) > 100,
                     qPrintable(where));
            continue;
        }
        QVERIFY2(zbarDecode(canvas.image) == d.decoded, qPrintable(where));
        // In this draw's colour, not in the one the code was first drawn with.
        const QRect px = canvas.toPixels(rectMm, d.dpi);
        // Qt::darkBlue is rgb(0, 0, 128), the exact colour isNavy matches.
        const bool navy = d.color == Qt::darkBlue;
        QVERIFY2(countPixels(canvas.image, px, navy ? isNavy : isBlack) > 100, qPrintable(where));
        // No pixel of the other colour may appear in the frame, as it would if a code first drawn
        // in one colour came back in it.
        QVERIFY2(countPixels(canvas.image, px, navy ? isBlack : isNavy) == 0, qPrintable(where));
    }
}

QTEST_MAIN(TestBarcode)
#include "tst_barcode.moc"
