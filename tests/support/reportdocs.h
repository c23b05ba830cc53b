#pragma once

#include "datasource.h"
#include "reportdocument.h"

// A text object at (x, y) in its band.
inline ReportObject textObject(const QString &name, const QString &text, Mm x, Mm y, Mm width,
                               Mm height) {
    TextContent content;
    content.text = text;
    return ReportObject{name, x, y, width, height, {}, {}, content};
}

inline ReportBand band(BandKind kind, Mm height, const QList<ReportObject> &objects = {},
                       const QString &source = {}) {
    ReportBand b;
    b.kind = kind;
    b.name = bandKindName(kind);
    b.height = height;
    b.objects = objects;
    b.dataSource = source;
    return b;
}

// tbl_Print as the program hands it over, with the fields a tag needs.
inline MemoryDataSource printTable() {
    return MemoryDataSource(QStringLiteral("frDBDataSet1"), QStringLiteral("tbl_Print"),
                            {QStringLiteral("Card_Name"), QStringLiteral("Card_Price"),
                             QStringLiteral("Card_Unit"), QStringLiteral("Barcode"),
                             QStringLiteral("Memo")});
}

inline QString tagName(int index) {
    return QStringLiteral("Товар%1").arg(index + 1, 3, 10, QLatin1Char('0'));
}

// An A4 sheet of 3 × 7 cells of 58 × 38 mm, one tag per record showing its name.
inline ReportDocument tagSheet() {
    ReportPage page;
    page.marginLeft = page.marginRight = Mm(18);
    page.marginTop = page.marginBottom = Mm(15.5);
    page.columns = 3;
    page.bands.append(
        band(BandKind::MasterData, Mm(38),
             {textObject(QStringLiteral("Name"), QStringLiteral("[tbl_Print.\"Card_Name\"]"), Mm(2),
                         Mm(2), Mm(54), Mm(10))},
             QStringLiteral("frDBDataSet1")));
    ReportDocument document;
    document.pages.append(page);
    return document;
}
