/*
 * Builds a tag template and a one-record table that go together, so tests can run a template on
 * real data. The data band's dataSource and the table's first name are the same string,
 * frDBDataSet1. The field expressions in the band name tbl_Print, which is the table's second
 * name, and columns the table declares. Each call returns a new value, and no state is shared.
 */
#pragma once

#include "datasource.h"
#include "reportdocument.h"

// A small tag template: a title band with a caption, a data band with a name, a price, a
// barcode and a frame shape, and one variable.
inline ReportDocument sampleTemplate() {
    // Every text object is 40 × 8 mm at (x, y) in millimetres, and the two empty braces leave the
    // members between size and content value-initialised.
    auto text = [](const QString &name, const QString &value, double x, double y) {
        TextContent content;
        content.text = value;
        return ReportObject{name, Mm(x), Mm(y), Mm(40), Mm(8), {}, {}, content};
    };
    ReportBand title;
    title.kind = BandKind::ReportTitle;
    title.name = QStringLiteral("Заголовок");
    title.height = Mm(15);
    title.objects.append(text(QStringLiteral("Caption"), QStringLiteral("[Организация]"), 5, 2));

    ReportBand data;
    data.kind = BandKind::MasterData;
    data.name = QStringLiteral("Данные");
    data.height = Mm(38);
    data.dataSource = QStringLiteral("frDBDataSet1");
    data.objects.append(
        text(QStringLiteral("Name"), QStringLiteral("[tbl_Print.\"Card_Name\"]"), 2, 2));
    data.objects.append(text(QStringLiteral("Price"), QStringLiteral("[Стоимость]"), 2, 12));
    BarcodeContent barcode;
    barcode.expression = QStringLiteral("[tbl_Print.\"Barcode\"]");
    data.objects.append(
        ReportObject{QStringLiteral("Code"), Mm(2), Mm(22), Mm(40), Mm(14), {}, {}, barcode});
    data.objects.append(ReportObject{
        QStringLiteral("Border"), Mm(0), Mm(0), Mm(58), Mm(38), {}, {}, ShapeContent{}});

    ReportPage page;
    page.columns = 3;
    page.bands = {title, data};
    ReportDocument document;
    document.pages.append(page);
    document.variables.append({QStringLiteral("Валюта"), QStringLiteral("'руб.'")});
    return document;
}

// Its columns match the fields the template's data band reads: Card_Name, Card_Price and Barcode.
inline MemoryDataSource samplePrintTable() {
    MemoryDataSource table(
        QStringLiteral("frDBDataSet1"), QStringLiteral("tbl_Print"),
        {QStringLiteral("Card_Name"), QStringLiteral("Card_Price"), QStringLiteral("Barcode")});
    // Values follow the column order: the name, then the price 1500.5 as a number, then the
    // barcode as a string.
    table.addRecord({QStringLiteral("Платье летнее"), 1500.5, QStringLiteral("4600000000008")});
    return table;
}
