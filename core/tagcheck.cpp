/*
 * Turns what building the tags found into the lines shown before a print run. tagProblems starts
 * from the cards the print table refused, then describes each ReportProblem in a shop owner's
 * words. When a problem belongs to a record of that table, it puts the card's ID and name in
 * front; otherwise it capitalises the first letter. It drops any text already present, so copies
 * of a card give one line.
 */
#include "tagcheck.h"

#include "barcodevalue.h"
#include "printtable.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

// What a shop owner calls the print table's fields.
QString fieldTitle(const QString &field) {
    // Built once; the keys are print-table field names.
    static const QHash<QString, QString> titles = {
        {QStringLiteral("Card_Name"), QStringLiteral("наименование")},
        {QStringLiteral("Card_Price"), QStringLiteral("цена")},
        {QStringLiteral("Card_Unit"), QStringLiteral("единица")},
        {QStringLiteral("Sertificat"), QStringLiteral("сертификат")},
        {QStringLiteral("Articul"), QStringLiteral("артикул")},
        {QStringLiteral("Memo"), QStringLiteral("примечание")},
        {QStringLiteral("Barcode"), QStringLiteral("штрихкод")},
        {QStringLiteral("txt_Country"), QStringLiteral("страна")},
        {QStringLiteral("txt_Contragent_Name"), QStringLiteral("поставщик")},
        {QStringLiteral("txt_Contragent_UAdres"), QStringLiteral("адрес поставщика")},
        {QStringLiteral("txt_Mark"), QStringLiteral("марка")},
        {QStringLiteral("txt_Material"), QStringLiteral("состав")},
        {QStringLiteral("txt_Razmer"), QStringLiteral("размер")},
    };
    // A linear, case-insensitive search, so "card_name" also finds "наименование". An unknown
    // field is returned unchanged.
    for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
        if (it.key().compare(field, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return field;
}

// "наименование", "страна, марка", or the object's own name for a text of no field.
QString objectTitle(const ReportProblem &p) {
    QStringList fields;
    // Every field the expression refers to is named, joined with commas. An expression without
    // fields falls back to the object's name.
    for (const QString &field : referencedFields(p.expression))
        fields.append(fieldTitle(field));
    if (!fields.isEmpty())
        return fields.join(QStringLiteral(", "));
    return QStringLiteral("поле %1").arg(p.objectName);
}

QString describe(const ReportProblem &p) {
    using Kind = ReportProblem::Kind;
    switch (p.kind) {
    case Kind::Barcode:
        // The barcode's value is shown when it is known; otherwise the object's name is used.
        return p.value.isEmpty() ? QStringLiteral("штрихкод %1 — %2").arg(p.objectName, p.reason)
                                 : QStringLiteral("штрихкод %1 — %2").arg(p.value, p.reason);
    case Kind::CheckDigitAdded: {
        QString text = QStringLiteral("к штрихкоду %1 добавлена контрольная цифра, напечатан %2")
                           .arg(p.value, p.printed);
        // Twelve digits that end in their own UPC-A check digit are likely a UPC-A code.
        if (p.value.size() == 12 && p.value.back() == gs1CheckDigit(p.value.left(11)))
            text += QStringLiteral("; если это код UPC-A, введите 0%1").arg(p.value);
        return text;
    }
    case Kind::BarcodeWidth:
        return QStringLiteral("штрихкод %1: %2").arg(p.objectName, p.reason);
    case Kind::Expression:
        return QStringLiteral("%1 — ошибка в выражении: %2").arg(objectTitle(p), p.reason);
    case Kind::TextFit:
        return QStringLiteral("%1 — %2").arg(objectTitle(p), p.reason);
    case Kind::Picture:
        return QStringLiteral("рисунок %1 — %2").arg(p.objectName, p.reason);
    }
    // Reached only for a kind outside the enumeration.
    return p.reason;
}

} // namespace

QString cardTitle(qint64 id, const QString &name) {
    // A name longer than 60 characters keeps 59 and gains "…", so the title shows at most 60.
    constexpr qsizetype kLongest = 60;
    const QString shown =
        name.size() > kLongest ? name.left(kLongest - 1) + QStringLiteral("…") : name;
    return QStringLiteral("ID %1 «%2»").arg(id).arg(shown);
}

QList<TagProblem> tagProblems(const PrintTable &table, const QList<ReportProblem> &found) {
    QList<TagProblem> out = table.cardProblems();
    QSet<QString> seen;
    for (const TagProblem &p : out)
        seen.insert(p.text);
    for (const ReportProblem &p : found) {
        QString text = describe(p);
        // A frame too narrow is the template's, whatever the card.
        const bool ofCard = p.kind != ReportProblem::Kind::BarcodeWidth &&
                            p.source == table.name() && p.record >= 0 &&
                            p.record < table.recordCount();
        if (ofCard) {
            const PrintTable::Record &r = table.record(p.record);
            text =
                cardTitle(r.cardId, r.texts[PrintTable::Card_Name]) + QStringLiteral(": ") + text;
        } else {
            text[0] = text[0].toUpper();
        }
        // Comparison is on the final text, card title included, so the same problem on two
        // different cards still gives two lines.
        if (seen.contains(text))
            continue;
        seen.insert(text);
        out.append({p.isError(), text});
    }
    return out;
}

bool hasErrors(const QList<TagProblem> &problems) {
    return std::any_of(problems.cbegin(), problems.cend(),
                       [](const TagProblem &p) { return p.error; });
}
