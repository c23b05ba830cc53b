/*
 * Holds the tag records a print run feeds to a report and serves them to the report engine field
 * by field. appendCopies reads the card table's current card. If a stored value is out of range it
 * records a problem entry; otherwise it appends one record per copy through append, which cuts
 * texts to size. The engine moves m_current with setCurrentRecord and reads values by field name,
 * and printedTags sums up the run for the print record.
 */
#include "printtable.h"

#include "basedata.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

struct FieldInfo {
    const char *name;
    int size;
};

// Indexed by FieldId, so the entries must stay in the enum's order; a size of 0 means the text is
// not cut.
constexpr std::array<FieldInfo, PrintTable::FieldCount> kFields = {{
    {"Card_Name", 128},
    {"Card_Price", 0},
    {"Card_Unit", 16},
    {"Sertificat", 128},
    {"Articul", 32},
    {"Memo", 0},
    {"Barcode", 64},
    {"txt_Country", 128},
    {"txt_Contragent_Name", 128},
    {"txt_Contragent_UAdres", 255},
    {"txt_Mark", 128},
    {"txt_Material", 128},
    {"txt_Razmer", 128},
}};

constexpr qint64 kMaxCopies = 9999;

} // namespace

QString PrintTable::fieldName(FieldId field) {
    // at() throws std::out_of_range for FieldCount or any value past it.
    return QString::fromLatin1(kFields.at(field).name);
}

int PrintTable::fieldSize(FieldId field) {
    return kFields.at(field).size;
}

QStringList PrintTable::fieldNames() const {
    QStringList names;
    for (const FieldInfo &info : kFields)
        names.append(QString::fromLatin1(info.name));
    return names;
}

QVariant PrintTable::fieldValue(const QString &field) const {
    // An index left at -1 or set past the end reads every field as an invalid QVariant.
    if (m_current < 0 || m_current >= m_records.size())
        return {};
    const auto it = std::find_if(kFields.begin(), kFields.end(),
                                 [&](const FieldInfo &info) { return field == info.name; });
    if (it == kFields.end())
        return {};
    const Record &record = m_records[m_current];
    if (it - kFields.begin() == Card_Price)
        return record.price.toDouble();
    return record.texts.at(it - kFields.begin());
}

void PrintTable::clear() {
    m_records.clear();
    m_cardProblems.clear();
    m_current = -1;
}

void PrintTable::append(const Record &record) {
    Record cut = record;
    for (int i = 0; i < FieldCount; ++i) {
        const int size = kFields.at(i).size;
        // The price lives in record.price, so any text put in its slot is dropped.
        if (i == Card_Price)
            cut.texts[i].clear();
        else if (size > 0)
            cut.texts[i].truncate(size);
    }
    m_records.append(cut);
}

void PrintTable::appendCopies(const BaseData &data) {
    const qint64 id = data.tblCardID_CARD->asInteger();
    const QString title = cardTitle(id, data.tblCardCard_Name->asString());
    const auto refuse = [&](const QString &what) {
        m_cardProblems.append({true, title + QStringLiteral(": ") + what +
                                         QStringLiteral(" — карточка не печатается")});
    };
    // Checked before anything is allocated for the copies.
    const QVariant storedCopies = data.tblCardTag->storedValue();
    bool whole = true;
    const QString copiesText = storedCopies.toString().trimmed();
    // The count is read from the stored value: "12" gives 12 and blank gives 0, while "3.5" or
    // "-1" are refused.
    const qint64 copies = copiesText.isEmpty() ? 0 : copiesText.toLongLong(&whole);
    if (!whole || copies < 0 || copies > kMaxCopies) {
        refuse(QStringLiteral("число копий «%1» вне пределов 0–%2")
                   .arg(storedCopies.toString())
                   .arg(kMaxCopies));
        return;
    }
    if (copies == 0)
        return;
    const QVariant storedPrice = data.tblCardCard_Price->storedValue();
    bool number = true;
    // A price stored as text must parse as Money unless it is blank, and a numeric one must be
    // finite; a null price passes.
    if (storedPrice.metaType() == QMetaType::fromType<QString>()) {
        if (!storedPrice.toString().trimmed().isEmpty())
            Money::fromString(storedPrice.toString(), &number);
    } else if (!storedPrice.isNull())
        number = std::isfinite(storedPrice.toDouble());
    if (!number) {
        refuse(QStringLiteral("цена «%1» — не число").arg(storedPrice.toString().left(40)));
        return;
    }
    // Only these five fields are checked, each against the journal field's own size, and the first
    // one that is too long refuses the card.
    for (const Field *field : {data.tblCardCard_Name, data.tblCardCard_Unit, data.tblCardArticul,
                               data.tblCardSertificat, data.tblCardBarcode}) {
        const qsizetype length = field->asString().size();
        if (field->size() > 0 && length > field->size()) {
            refuse(QStringLiteral("%1 длиннее %2 символов (%3)")
                       .arg(field->displayLabel().toLower())
                       .arg(field->size())
                       .arg(length));
            return;
        }
    }
    Record record;
    record.cardId = id;
    record.price = data.tblCardCard_Price->asMoney();
    const std::pair<FieldId, const Field *> sources[] = {
        {Card_Name, data.tblCardCard_Name},
        {Card_Unit, data.tblCardCard_Unit},
        {Sertificat, data.tblCardSertificat},
        {Articul, data.tblCardArticul},
        {Memo, data.tblCardMemo},
        {Barcode, data.tblCardBarcode},
        {txt_Country, data.tblCardtxt_Country},
        {txt_Contragent_Name, data.tblCardtxt_Contragent_Name},
        {txt_Contragent_UAdres, data.tblCardtxt_Contragent_UAdres},
        {txt_Mark, data.tblCardtxt_Mark},
        {txt_Material, data.tblCardtxt_Material},
        {txt_Razmer, data.tblCardtxt_Razmer},
    };
    // The binding's id hides the card id declared above. Texts not listed here, Card_Price among
    // them, stay empty.
    for (const auto &[id, field] : sources)
        record.texts[id] = field->asString();
    // The record is built once and appended copies times, and each copy goes through append's cut.
    for (qint64 copy = 0; copy < copies; ++copy)
        append(record);
}

Money PrintTable::currentPrice() const {
    if (m_current < 0 || m_current >= m_records.size())
        return {};
    return m_records[m_current].price;
}

qint64 PrintTable::currentCardId() const {
    if (m_current < 0 || m_current >= m_records.size())
        return 0;
    return m_records[m_current].cardId;
}

QList<PrintedTag> PrintTable::printedTags() const {
    QList<PrintedTag> tags;
    QSet<qint64> seen;
    // Records with card 0 are skipped, and a card printed more than once keeps the price of its
    // first record.
    for (const Record &record : m_records)
        if (record.cardId > 0 && !seen.contains(record.cardId)) {
            seen.insert(record.cardId);
            tags.append({record.cardId, record.price});
        }
    return tags;
}
