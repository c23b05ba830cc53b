/*
 * Holds queries over the template value: column width, finding a band by kind, collecting
 * sub-report pages, naming a new object, finding an object by name, and the display names of band
 * kinds. The document-wide ones walk pages, then bands, then objects, in stored order.
 */
#include "reportdocument.h"

#include <QSet>

#include <algorithm>

Mm ReportPage::columnWidth() const {
    // A column count below 1 counts as 1, so there is no division by zero. With a content width of
    // 190 mm, 3 columns and a gap of 5 mm: (190 − 10) / 3 = 60 mm.
    const int count = std::max(columns, 1);
    return (contentWidth() - columnGap * (count - 1)) / count;
}

const ReportBand *ReportPage::band(BandKind kind) const {
    for (const ReportBand &b : bands) {
        if (b.kind == kind)
            return &b;
    }
    return nullptr;
}

QList<int> ReportDocument::subReportPages() const {
    QList<int> result;
    for (const ReportPage &page : pages) {
        for (const ReportBand &band : page.bands) {
            for (const ReportObject &object : band.objects) {
                // Negative indices are skipped. The result keeps first-seen order with no
                // duplicates.
                if (const auto *sub = object.as<SubReportContent>();
                    sub && sub->page >= 0 && !result.contains(sub->page))
                    result.append(sub->page);
            }
        }
    }
    return result;
}

QString ReportDocument::uniqueObjectName(const QString &prefix) const {
    QSet<QString> used;
    for (const ReportPage &page : pages) {
        for (const ReportBand &band : page.bands) {
            for (const ReportObject &object : band.objects)
                used.insert(object.name);
        }
    }
    // With Text1 and Text2 taken, prefix "Text" gives Text3. Names compare exactly, case included,
    // and the loop ends because the used set is finite.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!used.contains(name))
            return name;
    }
}

ReportObject *ReportDocument::findObject(const QString &name) {
    for (ReportPage &page : pages) {
        for (ReportBand &band : page.bands) {
            for (ReportObject &object : band.objects) {
                // The first match in document order wins. The pointer goes stale when the page,
                // band or object lists change.
                if (object.name == name)
                    return &object;
            }
        }
    }
    return nullptr;
}

QString bandKindName(BandKind kind) {
    switch (kind) {
    case BandKind::ReportTitle:
        return QStringLiteral("Заголовок отчёта");
    case BandKind::PageHeader:
        return QStringLiteral("Заголовок страницы");
    case BandKind::MasterData:
        return QStringLiteral("Данные");
    case BandKind::PageFooter:
        return QStringLiteral("Подвал страницы");
    case BandKind::ReportSummary:
        return QStringLiteral("Итог отчёта");
    }
    // Reached only for a value outside the enum, which gives an empty name.
    return {};
}
