/*
 * Loads goods cards from a spreadsheet sheet into the journal. A column mapping is guessed from
 * header texts or, failing those, from the values, or it is read from JSON; MappingMemory keeps
 * mappings per sheet header in a JSON file. CardImporter::pass serves both analyse (counting only)
 * and run (writing). It loads the base's cards and reference names, checks each row and matches it
 * to an unclaimed card by barcode, article, group with name, or name. It then records the changed
 * columns or builds a new card. Writes go through CardWriter inside the one transaction run opens,
 * with the price history written last.
 */
#include "importcards.h"

#include "bulkstatement.h"
#include "connection.h"
#include "dataerror.h"
#include "money.h"
#include "pricehistory.h"
#include "schema.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// One field as the mapping knows it: `key` is the word used in mapping JSON, and `title` is the
// text shown to the user.
struct FieldInfo {
    CardField field;
    const char *key;
    const char *title;
};

// allCardFields lists the fields in this order, Skip first.
const FieldInfo kFields[] = {
    {CardField::Skip, "skip", "не загружать"},
    {CardField::Group, "group", "Группа товаров"},
    {CardField::Name, "name", "Наименование"},
    {CardField::Price, "price", "Цена"},
    {CardField::Unit, "unit", "Ед. изм."},
    {CardField::Copies, "copies", "Количество копий"},
    {CardField::Article, "article", "Артикул"},
    {CardField::Barcode, "barcode", "Штрихкод"},
    {CardField::Certificate, "certificate", "Сертификат"},
    {CardField::Memo, "memo", "Пояснения"},
    {CardField::Mark, "mark", "Торговая марка"},
    {CardField::Country, "country", "Страна"},
    {CardField::Size, "size", "Размер"},
    {CardField::Material, "material", "Состав сырья"},
    {CardField::Contragent, "counterparty", "Контрагент"},
};

// Card text columns: the field, the column and its length (0: no limit).
struct TextColumn {
    CardField field;
    const char *column;
    int size;
};
// This order is that of Card::texts, of the Column values from ColGroup onwards and of the text
// columns in pass's SELECT. The static_assert below checks only the count, so all of these must be
// reordered together.
const TextColumn kTextColumns[] = {
    {CardField::Group, "Card_Group", 50},        {CardField::Name, "Card_Name", 50},
    {CardField::Unit, "Card_Unit", 20},          {CardField::Article, "Articul", 50},
    {CardField::Certificate, "Sertificat", 128}, {CardField::Memo, "Memo", 0},
    {CardField::Barcode, "Barcode", 50},
};
constexpr int kTexts = int(std::size(kTextColumns));

// Reference lists a card names by key.
struct RefList {
    CardField field;
    const char *table;
    const char *key;
    const char *nameColumn;
    int size;
    const char *title;
};
// The same rule as for the text columns: this order is that of Card::refs, of ColMark onwards and
// of the SELECT's columns 10 to 14.
const RefList kRefs[] = {
    {CardField::Mark, "tblMark", "id_Mark", "Mark_Name", 128, "Торговая марка"},
    {CardField::Country, "tblCountry", "id_Country", "Country_Name", 50, "Страна"},
    {CardField::Size, "tblRazmer", "id_Razmer", "Razmer_Name", 128, "Размер"},
    {CardField::Material, "tblMaterial", "id_Material", "Material_Name", 128, "Состав сырья"},
    {CardField::Contragent, "tblContragent", "id_Contragent", "Contragent_Name", 128, "Контрагент"},
};
constexpr int kRefCount = int(std::size(kRefs));

// Gives -1 for a field with no text column: a reference, price, copies or Skip.
int textIndex(CardField f) {
    for (int i = 0; i < kTexts; ++i)
        if (kTextColumns[i].field == f)
            return i;
    return -1;
}

int refIndex(CardField f) {
    for (int i = 0; i < kRefCount; ++i)
        if (kRefs[i].field == f)
            return i;
    return -1;
}

// For example, " Зелёная  ёлка" becomes "зеленая елка".
QString folded(const QString &text) {
    return text.simplified().toLower().replace(u'ё', u'е');
}

// Spreadsheet letters from a 0-based column: 0 gives A, 25 gives Z, 26 gives AA. For 27, c = 28
// gives B, then c = 1 gives A, so the result is AB.
QString columnLetter(int column) {
    QString s;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

// A header text as the guess and the remembered mappings compare it.
QString headerKey(const QString &text) {
    // Trailing colons, asterisks and dots are removed, so "Цена, руб.:" and "цена, руб" give the
    // same key.
    QString t = folded(text);
    while (!t.isEmpty() && (t.back() == u':' || t.back() == u'*' || t.back() == u'.'))
        t.chop(1);
    return t.trimmed();
}

// The first row's header keys are joined by '|', with trailing empty ones dropped so blank columns
// at the right do not change the key. An empty first row gives an empty key, which MappingMemory
// neither looks up nor stores.
QString sheetHeaderKey(const Sheet &sheet) {
    QStringList parts;
    if (!sheet.rows.isEmpty())
        for (const SheetCell &c : sheet.rows.first())
            parts.append(headerKey(c.displayText()));
    while (!parts.isEmpty() && parts.last().isEmpty())
        parts.removeLast();
    return parts.join(u'|');
}

// "14 и 90", "3, 8 и 12".
QString rowList(const QList<int> &rows) {
    QStringList parts;
    for (int r : rows)
        parts.append(QString::number(r));
    if (parts.size() == 1)
        return parts.first();
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" и ") + last;
}

} // namespace

QList<CardField> allCardFields() {
    QList<CardField> out;
    for (const FieldInfo &f : kFields)
        out.append(f.field);
    return out;
}

QString cardFieldTitle(CardField field) {
    for (const FieldInfo &f : kFields)
        if (f.field == field)
            return QString::fromUtf8(f.title);
    return {};
}

QString cardFieldKey(CardField field) {
    for (const FieldInfo &f : kFields)
        if (f.field == field)
            return QString::fromLatin1(f.key);
    return {};
}

// Keys match exactly, case included.
std::optional<CardField> cardFieldFromKey(const QString &key) {
    for (const FieldInfo &f : kFields)
        if (key == QLatin1String(f.key))
            return f.field;
    return std::nullopt;
}

// An exact header from the table below wins; otherwise the substring rules are tried in order. So
// "штрихкод товара" is a barcode, since "штрих" comes before "товар". An empty key gives Skip.
CardField guessCardField(const QString &header) {
    const QString h = headerKey(header);
    if (h.isEmpty())
        return CardField::Skip;
    struct Rule {
        const char *part;
        CardField field;
    };
    // Tried in order; the first part the header contains decides.
    static const Rule rules[] = {
        {"штрих", CardField::Barcode},
        {"ean", CardField::Barcode},
        {"barcode", CardField::Barcode},
        {"артикул", CardField::Article},
        {"арт", CardField::Article},
        {"код товара", CardField::Article},
        {"наименован", CardField::Name},
        {"название", CardField::Name},
        {"номенклатур", CardField::Name},
        {"товар", CardField::Name},
        {"name", CardField::Name},
        {"цена", CardField::Price},
        {"стоимость", CardField::Price},
        {"price", CardField::Price},
        {"кол-во", CardField::Copies},
        {"количеств", CardField::Copies},
        {"копи", CardField::Copies},
        {"qty", CardField::Copies},
        {"ед. изм", CardField::Unit},
        {"ед.изм", CardField::Unit},
        {"единиц", CardField::Unit},
        {"размер", CardField::Size},
        {"size", CardField::Size},
        {"страна", CardField::Country},
        {"country", CardField::Country},
        {"состав", CardField::Material},
        {"материал", CardField::Material},
        {"торговая марка", CardField::Mark},
        {"марка", CardField::Mark},
        {"бренд", CardField::Mark},
        {"brand", CardField::Mark},
        {"поставщик", CardField::Contragent},
        {"контрагент", CardField::Contragent},
        {"сертифик", CardField::Certificate},
        {"декларац", CardField::Certificate},
        {"примечан", CardField::Memo},
        {"описание", CardField::Memo},
        {"пояснен", CardField::Memo},
        {"комментар", CardField::Memo},
        {"групп", CardField::Group},
        {"категор", CardField::Group},
    };
    static const QHash<QString, CardField> exact = {
        {QStringLiteral("шк"), CardField::Barcode}, {QStringLiteral("ед"), CardField::Unit},
        {QStringLiteral("кол"), CardField::Copies}, {QStringLiteral("арт"), CardField::Article},
        {QStringLiteral("вид"), CardField::Group},  {QStringLiteral("раздел"), CardField::Group},
    };
    const auto it = exact.find(h);
    if (it != exact.end())
        return *it;
    for (const Rule &r : rules) {
        const QString part = QString::fromUtf8(r.part);
        // "Арт." loses its dot in headerKey and is answered by the exact table. As a prefix, "арт"
        // needs a dot or space after it, so a header that merely contains those letters inside a
        // word is not taken for an article.
        if (part == u"арт") {
            if (h.startsWith(QStringLiteral("арт.")) || h.startsWith(QStringLiteral("арт ")))
                return r.field;
            continue;
        }
        if (h.contains(part))
            return r.field;
    }
    return CardField::Skip;
}

namespace {

bool looksNumeric(const SheetCell &c) {
    return c.kind == SheetCell::Kind::Number ||
           (c.kind == SheetCell::Kind::Text && parseNumber(c.text).has_value());
}

// Accepts 8, 12, 13 or 14 digits and nothing else: the EAN-8, UPC-A, EAN-13 and GTIN-14 lengths.
bool looksLikeBarcode(const QString &t) {
    if (t.size() != 8 && t.size() != 12 && t.size() != 13 && t.size() != 14)
        return false;
    for (QChar c : t)
        if (!c.isDigit())
            return false;
    return true;
}

} // namespace

// Header texts come first: each field goes to the first column that names it, and if any header is
// recognised the mapping is returned as it stands. Otherwise the values of up to 20 rows decide
// the barcode, price and name columns.
ImportMapping guessMapping(const Sheet &sheet) {
    ImportMapping m;
    const int columns = sheet.columnCount();
    m.columns = QList<CardField>(columns, CardField::Skip);
    if (sheet.rows.isEmpty())
        return m;
    const SheetRow &first = sheet.rows.first();
    bool anyGuessed = false, anyNumeric = false;
    for (int c = 0; c < columns; ++c) {
        const SheetCell cell = first.value(c);
        anyNumeric = anyNumeric || looksNumeric(cell);
        const CardField f =
            cell.kind == SheetCell::Kind::Text ? guessCardField(cell.text) : CardField::Skip;
        if (f == CardField::Skip || m.columns.contains(f)) {
            // A second price column: the retail one wins.
            if (f == CardField::Price && folded(cell.text).contains(QStringLiteral("розн"))) {
                // For headers "Цена опт" then "Цена розн.", the second takes Price from the first;
                // a retail column seen first keeps Price.
                m.columns[m.columns.indexOf(CardField::Price)] = CardField::Skip;
                m.columns[c] = f;
            }
            continue;
        }
        m.columns[c] = f;
        anyGuessed = true;
    }
    if (anyGuessed)
        return m;
    // No header texts known. A first row of texts over rows with numbers is still a header.
    bool numbersBelow = false;
    // The first row counts as a header when none of its cells looks numeric and, within the next
    // 19 rows, a numeric cell sits under a non-empty first-row cell.
    for (int r = 1; r < std::min<qsizetype>(sheet.rows.size(), 20) && !numbersBelow; ++r)
        for (int c = 0; c < columns; ++c)
            if (looksNumeric(sheet.cell(r, c)) && !looksNumeric(first.value(c)) &&
                !first.value(c).isEmpty())
                numbersBelow = true;
    m.headerRow = !anyNumeric && numbersBelow;
    // Guess by the values: barcodes, then the longest texts as names, then prices.
    const int from = m.headerRow ? 1 : 0;
    const int to = std::min<int>(int(sheet.rows.size()), from + 20);
    double longest = 0;
    int nameColumn = -1;
    for (int c = 0; c < columns; ++c) {
        int barcodes = 0, numbers = 0, decimals = 0, texts = 0, values = 0;
        qint64 length = 0;
        for (int r = from; r < to; ++r) {
            const SheetCell cell = sheet.cell(r, c);
            if (cell.isEmpty())
                continue;
            ++values;
            const QString t = cell.displayText();
            if (looksLikeBarcode(t))
                ++barcodes;
            else if (looksNumeric(cell)) {
                ++numbers;
                // Prices are written with kopecks ("1 200,00") or are fractions.
                const auto n = normalizeNumber(t);
                if ((n && n->contains(u'.')) || (cell.kind == SheetCell::Kind::Number &&
                                                 cell.number != std::floor(cell.number)))
                    ++decimals;
            } else {
                ++texts;
                length += t.size();
            }
        }
        if (values == 0)
            continue;
        // For each column, a majority of barcode-like values makes it the barcode, first such
        // column only. A text majority makes it a name candidate, and the longest mean text wins.
        // At least half numbers, with some having a fraction, makes it the price, first such
        // column only. For example, "4600000000017", "4600000000024", "x" gives 2 × 2 > 3, so the
        // column is a barcode.
        if (barcodes * 2 > values && !m.maps(CardField::Barcode)) {
            m.columns[c] = CardField::Barcode;
        } else if (texts * 2 > values && double(length) / texts > longest) {
            longest = double(length) / texts;
            nameColumn = c;
        } else if (numbers * 2 >= values && decimals > 0 && !m.maps(CardField::Price)) {
            m.columns[c] = CardField::Price;
        }
    }
    // Name is set last, once every column's mean length has been compared.
    if (nameColumn >= 0)
        m.columns[nameColumn] = CardField::Name;
    return m;
}

// headerRow defaults to true. `columns` is either an array of field keys by position, where null
// means skip and an array longer than the sheet extends the mapping, or an object from header text
// or column letter to key. Unknown keys and unmatched columns throw ImportError.
ImportMapping mappingFromJson(const QJsonObject &json, const Sheet &sheet) {
    ImportMapping m;
    m.headerRow = json.value(QStringLiteral("headerRow")).toBool(true);
    const int columns = sheet.columnCount();
    m.columns = QList<CardField>(columns, CardField::Skip);
    const QJsonValue value = json.value(QStringLiteral("columns"));
    const auto field = [](const QJsonValue &v) {
        if (v.isNull())
            return CardField::Skip;
        const std::optional<CardField> f = cardFieldFromKey(v.toString());
        if (!f)
            throw ImportError(QStringLiteral("В файле сопоставления неизвестное поле «%1». "
                                             "Поля: group, name, price, unit, copies, article, "
                                             "barcode, certificate, memo, mark, country, size, "
                                             "material, counterparty, skip.")
                                  .arg(v.toString()));
        return *f;
    };
    if (value.isArray()) {
        const QJsonArray a = value.toArray();
        for (int c = 0; c < a.size(); ++c) {
            if (c >= m.columns.size())
                m.columns.append(CardField::Skip);
            m.columns[c] = field(a[c]);
        }
    } else if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            int found = -1;
            // Columns are tried left to right, header before letter at each one: a key "B" lands
            // on column A if that column is headed "b".
            for (int c = 0; c < columns && found < 0; ++c) {
                if (m.headerRow && headerKey(sheet.cell(0, c).displayText()) == headerKey(it.key()))
                    found = c;
                else if (columnLetter(c).compare(it.key(), Qt::CaseInsensitive) == 0)
                    found = c;
            }
            if (found < 0)
                throw ImportError(
                    QStringLiteral("В файле нет столбца «%1», названного в сопоставлении.")
                        .arg(it.key()));
            m.columns[found] = field(it.value());
        }
    } else {
        throw ImportError(QStringLiteral("В файле сопоставления нет списка столбцов «columns»."));
    }
    return m;
}

// Always written in the array form, one key per column, so mappingFromJson reads it back by
// position.
QJsonObject mappingToJson(const ImportMapping &mapping) {
    QJsonArray columns;
    for (CardField f : mapping.columns)
        columns.append(cardFieldKey(f));
    return {{QStringLiteral("headerRow"), mapping.headerRow}, {QStringLiteral("columns"), columns}};
}

MappingMemory::MappingMemory(const QString &path)
    : m_path(path) {}

namespace {
// A missing, unreadable or non-object file reads as an empty object; remember then writes a file
// holding only its new entry.
QJsonObject readJsonFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}
} // namespace

// Mappings are stored under sheetHeaderKey. One that no longer fits the sheet, such as one with an
// unknown field or a column not found, is ignored rather than reported.
std::optional<ImportMapping> MappingMemory::find(const Sheet &sheet) const {
    const QString key = sheetHeaderKey(sheet);
    if (key.isEmpty())
        return std::nullopt;
    const QJsonObject all = readJsonFile(m_path);
    const QJsonValue v = all.value(key);
    if (!v.isObject())
        return std::nullopt;
    try {
        ImportMapping m = mappingFromJson(v.toObject(), sheet);
        return m;
    } catch (const ImportError &) {
        return std::nullopt;
    }
}

// Only mappings with a header row are kept, since the key is made of the header. QSaveFile writes
// beside the file and replaces it on commit, so a failed write leaves the old file whole. Returns
// false on either failure.
bool MappingMemory::remember(const Sheet &sheet, const ImportMapping &mapping) {
    const QString key = sheetHeaderKey(sheet);
    if (key.isEmpty() || !mapping.headerRow)
        return false;
    QJsonObject all = readJsonFile(m_path);
    all.insert(key, mappingToJson(mapping));
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(all).toJson());
    return f.commit();
}

QString ImportSummary::text() const {
    if (cancelled)
        return QStringLiteral("Загрузка отменена, база не изменена.");
    // The wording depends on `written`: analyse reports what will happen, run what happened.
    QString s = written ? QStringLiteral("добавлено %1, обновлено %2 (цена изменилась у %3)")
                        : QStringLiteral("будет добавлено %1, обновлено %2 (цена изменится у %3)");
    s = s.arg(added).arg(updated).arg(priceChanged);
    s += QStringLiteral(", пропущено %1").arg(skipped());
    if (unchanged > 0)
        s += QStringLiteral(", без изменений %1").arg(unchanged);
    return s;
}

// Groups names by title in the order titles first appear: (Страна, Китай), (Размер, XL), (Страна,
// Вьетнам) gives "Страна: «Китай», «Вьетнам»; Размер: «XL»".
QString ImportSummary::newReferencesText() const {
    QStringList titles;
    QHash<QString, QStringList> names;
    for (const auto &[title, name] : newReferences) {
        if (!titles.contains(title))
            titles.append(title);
        names[title].append(QStringLiteral("«%1»").arg(name));
    }
    QStringList parts;
    for (const QString &t : titles)
        parts.append(t + QStringLiteral(": ") + names[t].join(QStringLiteral(", ")));
    return parts.join(QStringLiteral("; "));
}

// Each line gives the row number, the column only when the rejection names one, and the reason.
QStringList ImportSummary::rejectedLines() const {
    QStringList out;
    for (const RejectedRow &r : rejected) {
        QString line = QStringLiteral("строка %1").arg(r.row);
        if (!r.column.isEmpty())
            line += QStringLiteral(", «%1»").arg(r.column);
        out.append(line + QStringLiteral(": ") + r.reason);
    }
    return out;
}

// The header text of the column, or "столбец" with its letter when there is no header row or the
// header is empty.
QString CardImporter::columnName(const Sheet &sheet, const ImportMapping &mapping, int column) {
    const QString header =
        mapping.headerRow ? sheet.cell(0, column).displayText().simplified() : QString();
    return header.isEmpty() ? QStringLiteral("столбец %1").arg(columnLetter(column)) : header;
}

// ---------------------------------------------------------------------------------------------

namespace {

// Folds a text for comparing: blanks collapsed, lower case, "ё" as "е". One pass, one
// allocation: it runs for every card of the base and every row of the file.
QString foldKey(QStringView text) {
    // Leading and trailing blanks vanish and inner runs become one space, because a space is
    // written only before the next non-blank character: "  Платье\t ЁЛКА " gives "платье елка".
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            blank = !out.isEmpty();
            continue;
        }
        if (blank) {
            out.append(u' ');
            blank = false;
        }
        c = c.toLower();
        out.append(c == u'ё' ? u'е' : c);
    }
    return out;
}

// Keys to cards: the first (oldest) card of each key, further ones chained in key order.
// Built on first use: a file whose rows all match by barcode never needs the name index.
class CardIndex {
public:
    explicit CardIndex(std::function<QString(int)> keyOf)
        : m_keyOf(std::move(keyOf)) {}

    // The first card of the key that `accept` takes; -1 when none.
    template <typename Accept> int find(const QString &key, int cards, Accept accept) {
        // m_first holds first card + 1, so the 0 that value() gives for an unknown key starts the
        // walk at -1 and ends it at once. Cards are visited in ascending position, which is key
        // order, since pass reads them ORDER BY ID_CARD.
        if (!m_built)
            build(cards);
        for (int at = m_first.value(key) - 1; at >= 0; at = m_next[size_t(at)])
            if (accept(at))
                return at;
        return -1;
    }

private:
    // `last`, indexed by a chain's first card, holds that chain's current tail, so each card is
    // linked in one step. Keys a, b, a, a at positions 0–3 give m_first a → 1 and b → 2, with
    // m_next[0] = 2 and m_next[2] = 3; find("a") then visits 0, 2 and 3.
    void build(int cards) {
        m_built = true;
        m_first.reserve(cards);
        m_next.assign(size_t(cards), -1);
        std::vector<int> last(size_t(cards), -1); // by a chain's first card
        for (int at = 0; at < cards; ++at) {
            const QString key = m_keyOf(at);
            // Cards with an empty key are left out, so an empty key never matches.
            if (key.isEmpty())
                continue;
            int &head = m_first[key]; // the first card + 1; 0 when new
            if (head == 0) {
                head = at + 1;
                last[size_t(at)] = at;
            } else {
                int &tail = last[size_t(head - 1)];
                m_next[size_t(tail)] = at;
                tail = at;
            }
        }
    }

    std::function<QString(int)> m_keyOf;
    bool m_built = false;
    QHash<QString, int> m_first; // key → first card + 1
    std::vector<int> m_next;
};

// The card columns an import writes, in the order of the statements.
enum Column {
    ColGroup,
    ColName,
    ColUnit,
    ColArticle,
    ColCertificate,
    ColMemo,
    ColBarcode,
    ColPrice,
    ColTag,
    ColDateChange,
    ColMark,
    ColCountry,
    ColSize,
    ColMaterial,
    ColContragent,
    ColumnCount
};
// Column names by Column value; the strings must stay in enum order.
const char *const kColumnNames[ColumnCount] = {
    "Card_Group", "Card_Name",  "Card_Unit",  "Articul",     "Sertificat",
    "Memo",       "Barcode",    "Card_Price", "Tag",         "DateChange",
    "id_Mark",    "id_Country", "id_Razmer",  "id_Material", "id_Contragent"};
// These check the counts only, not the order of the names.
static_assert(ColGroup + kTexts == ColPrice);
static_assert(ColMark + kRefCount == ColumnCount);

// One card the import writes: a new one (id 0) or changed columns of an existing one.
struct CardWrite {
    // id 0 means a new card. columns holds a bit for each Column set by set(): price and
    // DateChange, bits 7 and 9, give 0x280.
    qint64 id = 0;
    int sourceRow = 0;
    quint32 columns = 0; // bit per Column
    QVariant values[ColumnCount];
    std::optional<Money> oldPrice;
    std::optional<Money> newPrice;

    void set(Column c, const QVariant &v) {
        columns |= 1u << c;
        values[c] = v;
    }
};

// Writes cards on one connection, keeping its prepared statements.
class CardWriter {
public:
    // history: record price changes in the base's price history (a base of the current
    // schema).
    CardWriter(Connection *connection, bool history)
        : m_connection(connection)
        , m_history(history) {}

    // Every card the import adds or changes goes through here, one place for whatever must
    // follow a card's change. Gives the card's key.
    qint64 writeCard(const CardWrite &w) {
        // There is one prepared statement per column set and kind. The bits shift left and the low
        // bit marks an insert, so an update of price and date is 0x500 and an insert of the same
        // columns is 0x501.
        const quint64 key = (quint64(w.columns) << 1) | (w.id == 0 ? 1 : 0);
        auto it = m_statements.find(key);
        if (it == m_statements.end()) {
            QStringList names;
            for (int c = 0; c < ColumnCount; ++c)
                if (w.columns & (1u << c))
                    names.append(QString::fromLatin1(kColumnNames[c]));
            QString sql;
            if (w.id == 0) {
                sql = QStringLiteral("INSERT INTO tblCard (%1) VALUES (%2)")
                          .arg(names.join(QStringLiteral(", ")),
                               QStringList(names.size(), QStringLiteral("?"))
                                   .join(QStringLiteral(", ")));
            } else {
                // For Card_Price and DateChange the join gives "UPDATE tblCard SET Card_Price = ?,
                // DateChange = ? WHERE ID_CARD = ?".
                sql = QStringLiteral("UPDATE tblCard SET %1 = ? WHERE ID_CARD = ?")
                          .arg(names.join(QStringLiteral(" = ?, ")));
            }
            it = m_statements.insert(key, std::make_shared<BulkStatement>(m_connection, sql));
        }
        BulkStatement &q = **it;
        int i = 0;
        // Values bind in ascending Column order, the same order the names were listed in; an
        // update's id takes the last placeholder.
        for (int c = 0; c < ColumnCount; ++c)
            if (w.columns & (1u << c))
                q.bind(i++, w.values[c]);
        if (w.id != 0)
            q.bind(i, w.id);
        if (!q.exec())
            throw DataError(
                QStringLiteral("Строка %1 не записана: %2").arg(w.sourceRow).arg(q.error()));
        const qint64 id = w.id != 0 ? w.id : q.lastInsertId();
        // Any write carrying the price bit is recorded, a new card's included, which then has no
        // old price. All changes of one run share m_now.
        if (m_history && (w.columns & (1u << ColPrice)))
            m_priceChanges.append({id, w.oldPrice, w.newPrice, m_now});
        return id;
    }

    // Writes what must follow the cards: the price history, in the same transaction.
    void finish() {
        // Called once after every card, on the same connection, so the history is part of the
        // transaction run opened.
        if (!m_priceChanges.isEmpty())
            PriceHistory::recordChanges(m_connection, m_priceChanges);
    }

private:
    Connection *m_connection;
    bool m_history;
    const QDateTime m_now = QDateTime::currentDateTime();
    QList<PriceChange> m_priceChanges;
    QHash<quint64, std::shared_ptr<BulkStatement>> m_statements;
};

// One card as the base holds it, the fields an import compares.
struct Card {
    qint64 id = 0;
    QString texts[kTexts];
    std::optional<Money> price;
    qint64 tag = 1;
    qint64 refs[kRefCount] = {};
};

} // namespace

CardImporter::CardImporter(Connection *connection, const Sheet &sheet, const ImportMapping &mapping,
                           const ImportOptions &options)
    : m_connection(connection)
    , m_sheet(sheet)
    , m_mapping(mapping)
    , m_options(options) {}

// A dry run: the same pass without writing, so counts, rejections and new reference names are what
// run would give on an unchanged base.
ImportSummary CardImporter::analyse() {
    return pass(false, {});
}

// The sheet is checked first: there must be rows beyond the header, and a name, barcode or article
// column must be mapped, since a row is matched or created through one of them.
ImportSummary CardImporter::pass(bool write, const Progress &progress) {
    if (m_sheet.rows.isEmpty())
        throw ImportError(QStringLiteral("В листе нет ни одной строки."));
    // The 0-based index of the first data row: 1 after a header.
    const int first = m_mapping.headerRow ? 1 : 0;
    if (m_sheet.rows.size() <= first)
        throw ImportError(QStringLiteral("В листе нет строк с товарами: только заголовок."));
    if (!m_mapping.maps(CardField::Name) && !m_mapping.maps(CardField::Barcode) &&
        !m_mapping.maps(CardField::Article))
        throw ImportError(QStringLiteral("Укажите столбец наименования, артикула или штрихкода."));
    if (!m_connection->isConnected())
        m_connection->open();
    QSqlDatabase db = m_connection->database();
    ImportSummary summary;
    const int rowsInFile = int(m_sheet.rows.size());
    const int total = rowsInFile + 1;
    int lastTick = -1;
    // Progress is reported only when at least 256 rows have passed since the last report, the
    // first at row index 255; a false answer cancels the pass.
    const auto tick = [&](int done) {
        if (!progress || done - lastTick < 256)
            return true;
        lastTick = done;
        return progress(done, total);
    };

    const int barcodeIndex = textIndex(CardField::Barcode);
    const int articleIndex = textIndex(CardField::Article);
    const int nameIndex = textIndex(CardField::Name);
    const int groupIndex = textIndex(CardField::Group);

    // The base as it is now: only what matching and the chosen updates compare.
    std::vector<Card> cards;
    // Four lazy indexes over the loaded cards: barcode by its trimmed text, article and name
    // folded, and group with name joined by a unit separator. The separator keeps group "ab" with
    // name "c" apart from "a" with "bc". A card without a name is not in the group index.
    CardIndex byBarcode([&](int at) { return cards[size_t(at)].texts[barcodeIndex].trimmed(); });
    CardIndex byArticle([&](int at) { return foldKey(cards[size_t(at)].texts[articleIndex]); });
    CardIndex byName([&](int at) { return foldKey(cards[size_t(at)].texts[nameIndex]); });
    CardIndex byGroupName([&](int at) {
        const Card &c = cards[size_t(at)];
        const QString name = foldKey(c.texts[nameIndex]);
        return name.isEmpty() ? name : foldKey(c.texts[groupIndex]) + u'\x1f' + name;
    });
    {
        // Columns only the update of other fields compares are not read for a price update.
        const bool all = m_options.updateOther;
        const auto column = [all](const char *name) {
            return all ? QLatin1String(name) : QLatin1String("NULL");
        };
        // Result columns: 0 is the key, 1 to 7 the texts in kTextColumns order, 8 the price, 9 the
        // tag, and 10 to 14 the references in kRefs order.
        BulkStatement q(m_connection,
                        QStringLiteral("SELECT ID_CARD, Card_Group, Card_Name, %1, Articul, %2, "
                                       "%3, Barcode, Card_Price, Tag, %4, %5, %6, %7, %8 "
                                       "FROM tblCard ORDER BY ID_CARD")
                            .arg(column("Card_Unit"), column("Sertificat"), column("Memo"),
                                 column("id_Mark"), column("id_Country"), column("id_Razmer"),
                                 column("id_Material"), column("id_Contragent")));
        while (q.next()) {
            Card c;
            c.id = q.integer(0);
            for (int i = 0; i < kTexts; ++i)
                c.texts[i] = q.text(1 + i);
            if (!q.isNull(8))
                c.price = Money::fromDouble(q.real(8));
            c.tag = q.integer(9);
            for (int i = 0; i < kRefCount; ++i)
                c.refs[i] = q.integer(10 + i);
            cards.push_back(std::move(c));
        }
    }
    QHash<QString, qint64> refIds[kRefCount];
    for (int i = 0; i < kRefCount; ++i) {
        // Only references the mapping uses are loaded; the others are never looked up.
        if (!m_mapping.maps(kRefs[i].field))
            continue;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        // Names are keyed folded, and insert replaces: for a name held under keys 9 and 4, key 9
        // goes in first and key 4 stays.
        if (!q.exec(QStringLiteral("SELECT %1, %2 FROM %3 ORDER BY %1 DESC")
                        .arg(QLatin1String(kRefs[i].key), QLatin1String(kRefs[i].nameColumn),
                             QLatin1String(kRefs[i].table))))
            throw DataError(q.lastError().text());
        while (q.next()) // descending keys: the oldest entry of a name is inserted last
            refIds[i].insert(foldKey(q.value(1).toString()), q.value(0).toLongLong());
    }
    if (!tick(0))
        return cancelledSummary();

    // Rows are reported 1-based, as the sheet numbers them, and column -1 marks a reason for the
    // whole row. The row's cells are kept so saveRejected can write the row out again.
    const auto reject = [&](int index, int column, const QString &value, const QString &reason) {
        RejectedRow r;
        r.row = index + 1;
        if (column >= 0)
            r.column = columnName(m_sheet, m_mapping, column);
        r.value = value;
        r.reason = reason;
        for (const SheetCell &c : m_sheet.rows[index])
            r.cells.append(c.displayText());
        summary.rejected.append(r);
    };
    const int columns = int(m_mapping.columns.size());

    // A barcode twice in the file: which row is right is the shop's call.
    QHash<QString, QList<int>> repeatedBarcodes; // barcode → its rows, for those in several
    // With several barcode columns the last one is used here, matching the row loop, where a later
    // column's value replaces an earlier one.
    const int barcodeColumn = int(m_mapping.columns.lastIndexOf(CardField::Barcode));
    if (barcodeColumn >= 0) {
        QHash<QString, int> firstRow;
        firstRow.reserve(rowsInFile);
        for (int index = first; index < rowsInFile; ++index) {
            const SheetCell &cell = m_sheet.rows[index].value(barcodeColumn);
            if (cell.kind == SheetCell::Kind::Error || cell.isEmpty())
                continue;
            // Trimmed and cut to the column length as the row loop does, so both compare the same
            // text. Rows 14 and 90 with one code give [14, 90], and both rows are rejected later.
            const QString code = cell.displayText().trimmed().left(kTextColumns[barcodeIndex].size);
            int &row = firstRow[code];
            if (row == 0) {
                row = index + 1;
            } else {
                QList<int> &rows = repeatedBarcodes[code];
                if (rows.isEmpty())
                    rows.append(row);
                rows.append(index + 1);
            }
        }
    }

    CardWriter writer(m_connection, m_priceHistory);
    // Each card can be taken by one row only.
    std::vector<bool> claimed(cards.size()); // card positions a row has taken
    QHash<QString, qint64> newRefIds[kRefCount];
    // In a dry run, new reference names get ids -1, -2, and so on, so each stays distinct and
    // never equals a stored key; writing replaces them with the inserted row's key.
    qint64 nextPlaceholder = -1;
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A name unknown to the base is added once: it is reported in newReferences, inserted when
    // writing, and entered in refIds so later rows find it.
    const auto refId = [&](int r, const QString &name) -> qint64 {
        const QString key = foldKey(name);
        if (const auto it = refIds[r].constFind(key); it != refIds[r].constEnd())
            return *it;
        summary.newReferences.append({QString::fromUtf8(kRefs[r].title), name});
        qint64 id = nextPlaceholder--;
        if (write) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (?)")
                          .arg(QLatin1String(kRefs[r].table), QLatin1String(kRefs[r].nameColumn)));
            q.bindValue(0, name);
            if (!q.exec())
                throw DataError(
                    QStringLiteral("Справочник не дополнен: %1").arg(q.lastError().text()));
            id = lastInsertKey(db, q);
        }
        refIds[r].insert(key, id);
        return id;
    };

    for (int index = first; index < rowsInFile; ++index) {
        if (!tick(index))
            return cancelledSummary();
        const SheetRow &cells = m_sheet.rows[index];
        const int number = index + 1;
        // The row's values, checked.
        std::optional<QString> texts[kTexts];
        std::optional<QString> refs[kRefCount];
        std::optional<Money> price;
        std::optional<qint64> copies;
        bool rejected = false, blank = true;
        QList<ImportWarning> warnings;
        // Cells past the end of a short row count as empty; the first error cell or invalid number
        // stops the row.
        for (int c = 0; c < columns && c < cells.size() && !rejected; ++c) {
            const CardField f = m_mapping.columns[c];
            const SheetCell &cell = cells[c];
            if (f == CardField::Skip || cell.isEmpty())
                continue;
            blank = false;
            // An error cell rejects the row, with the cell's own text as the reason.
            if (cell.kind == SheetCell::Kind::Error) {
                reject(index, c, QString(), cell.text);
                rejected = true;
                break;
            }
            const QString text = cell.displayText().trimmed();
            if (text.isEmpty())
                continue;
            // Price and copies accept a number cell or a text that parseNumber reads. A negative
            // price is refused, and copies must be a whole number from 1 to 9999, so "2.5" and "0"
            // are refused.
            if (f == CardField::Price || f == CardField::Copies) {
                std::optional<double> n;
                if (cell.kind == SheetCell::Kind::Number)
                    n = cell.number;
                else if (cell.kind == SheetCell::Kind::Text)
                    n = parseNumber(text);
                QString why;
                if (f == CardField::Price) {
                    bool ok = n.has_value();
                    const Money m = ok ? Money::fromDouble(*n, &ok) : Money();
                    if (!ok)
                        why = QStringLiteral("цена «%1» не число");
                    else if (m < Money())
                        why = QStringLiteral("цена «%1» меньше нуля");
                    else
                        price = m;
                } else {
                    if (!n || *n != std::floor(*n))
                        why = QStringLiteral("число копий «%1» не целое число");
                    else if (*n < 1 || *n > 9999)
                        why = QStringLiteral("число копий «%1» не от 1 до 9999");
                    else
                        copies = qint64(*n);
                }
                if (!why.isEmpty()) {
                    reject(index, c, text, why.arg(text));
                    rejected = true;
                }
                continue;
            }
            const int t = textIndex(f);
            const int r = refIndex(f);
            // A field that is neither price nor copies is a text column or a reference, so one of
            // t and r is valid. An over-long value is cut to the column length with a warning
            // rather than rejected.
            const int size = t >= 0 ? kTextColumns[t].size : kRefs[r].size;
            QString value = text;
            if (size > 0 && value.size() > size) {
                warnings.append({number, columnName(m_sheet, m_mapping, c),
                                 QStringLiteral("текст длиннее %1 знаков обрезан: «%2»")
                                     .arg(size)
                                     .arg(value.left(size))});
                value.truncate(size);
            }
            (t >= 0 ? texts[t] : refs[r]) = value;
        }
        // A row with no mapped value is passed over without a rejection.
        if (rejected || blank)
            continue;
        const std::optional<QString> &barcode = texts[barcodeIndex];
        // Every row of a repeated barcode is rejected, not only the later ones.
        if (barcode && !repeatedBarcodes.isEmpty()) {
            const QList<int> same = repeatedBarcodes.value(*barcode);
            if (!same.isEmpty()) {
                reject(index, barcodeColumn, *barcode,
                       QStringLiteral("штрихкод повторяется в строках %1").arg(rowList(same)));
                continue;
            }
        }
        const std::optional<QString> &article = texts[articleIndex];
        const std::optional<QString> &name = texts[nameIndex];
        const std::optional<QString> &group = texts[groupIndex];

        // The oldest card of the key that no earlier row took: rows of one name (sizes of a
        // dress, say) go to as many cards, the same way on every import of the file. A card
        // found by a weaker key must not carry a different barcode or article.
        const QString foldedArticle = article ? foldKey(*article) : QString();
        const auto untaken = [&](int at) { return !claimed[size_t(at)]; };
        // untaken is all a barcode match needs. For a weaker match, the card's own barcode, when
        // it has one, must equal the row's, and a name match also checks the article. So a row
        // with barcode X never takes a card carrying barcode Y.
        const auto fits = [&](int at, bool checkArticle) {
            if (claimed[size_t(at)])
                return false;
            const Card &c = cards[size_t(at)];
            if (barcode && !c.texts[barcodeIndex].trimmed().isEmpty() &&
                c.texts[barcodeIndex].trimmed() != *barcode)
                return false;
            if (checkArticle && article && !c.texts[articleIndex].trimmed().isEmpty() &&
                foldKey(c.texts[articleIndex]) != foldedArticle)
                return false;
            return true;
        };
        int at = -1;
        if (barcode)
            at = byBarcode.find(*barcode, int(cards.size()), untaken);
        const int n = int(cards.size());
        if (at < 0 && article)
            at = byArticle.find(foldedArticle, n, [&](int a) { return fits(a, false); });
        // With a group in the row, only a card of the same group and name is taken; without one,
        // any card of that name can be.
        if (at < 0 && name) {
            const QString key = foldKey(*name);
            at = group ? byGroupName.find(foldKey(*group) + u'\x1f' + key, n,
                                          [&](int a) { return fits(a, true); })
                       : byName.find(key, n, [&](int a) { return fits(a, true); });
        }

        CardWrite w;
        w.sourceRow = number;
        if (at >= 0) {
            claimed[size_t(at)] = true;
            const Card &c = cards[size_t(at)];
            w.id = c.id;
            bool priceChanges = false;
            // Price is written only when updating prices and it differs; a card without a price
            // differs from any given price.
            if (m_options.updatePrices && price && c.price != price) {
                w.set(ColPrice, price->toDouble());
                w.oldPrice = c.price;
                w.newPrice = price;
                priceChanges = true;
            }
            // Other fields change only when the row has a value differing from the card's.
            // Resolving a reference may add a new entry to its list.
            if (m_options.updateOther) {
                for (int t = 0; t < kTexts; ++t)
                    if (texts[t] && *texts[t] != c.texts[t])
                        w.set(Column(ColGroup + t), *texts[t]);
                for (int r = 0; r < kRefCount; ++r) {
                    if (!refs[r])
                        continue;
                    const qint64 id = refId(r, *refs[r]);
                    // A placeholder id from a dry run is negative and so always differs from the
                    // card's stored reference.
                    if (id != c.refs[r])
                        w.set(Column(ColMark + r), id);
                }
            }
            // FromFile takes the row's copies when given, One forces 1, and anything else keeps
            // the card's value.
            qint64 tag = c.tag;
            if (m_options.copies == ImportOptions::Copies::FromFile && copies)
                tag = *copies;
            else if (m_options.copies == ImportOptions::Copies::One)
                tag = 1;
            if (tag != c.tag)
                w.set(ColTag, tag);
            // When nothing differs, the card is counted as unchanged and DateChange is left alone.
            if (w.columns == 0) {
                ++summary.unchanged;
                summary.warnings += warnings;
                continue;
            }
            w.set(ColDateChange, now);
            ++summary.updated;
            if (priceChanges)
                ++summary.priceChanged;
        } else {
            // A row matching no card becomes a new card only if it has a name.
            if (!name) {
                reject(index, -1, QString(), QStringLiteral("наименование пустое"));
                continue;
            }
            // Every text column is set, empty ones as NULL; a group or unit the row lacks takes
            // the default from the options.
            for (int t = 0; t < kTexts; ++t) {
                QString v = texts[t].value_or(QString());
                if (!texts[t] && t == groupIndex)
                    v = m_options.defaultGroup;
                if (!texts[t] && kTextColumns[t].field == CardField::Unit)
                    v = m_options.defaultUnit;
                w.set(Column(ColGroup + t), v.isEmpty() ? QVariant() : QVariant(v));
            }
            w.newPrice = price;
            w.set(ColPrice, price ? QVariant(price->toDouble()) : QVariant());
            // A new card has 1 copy unless copies come from the file.
            w.set(ColTag,
                  m_options.copies == ImportOptions::Copies::FromFile && copies ? *copies : 1);
            w.set(ColDateChange, now);
            for (int r = 0; r < kRefCount; ++r)
                w.set(Column(ColMark + r), refs[r] ? QVariant(refId(r, *refs[r])) : QVariant());
            ++summary.added;
        }
        summary.warnings += warnings;
        // The key of each written card is kept in addedIds or updatedIds.
        if (write) {
            const qint64 id = writer.writeCard(w);
            (w.id == 0 ? summary.addedIds : summary.updatedIds).append(id);
        }
    }
    if (write)
        writer.finish();
    return summary;
}

ImportSummary CardImporter::cancelledSummary() {
    ImportSummary s;
    s.cancelled = true;
    return s;
}

// Upgrades the schema as opening does, then runs pass inside one transaction; a cancel or any
// exception rolls everything back.
ImportSummary CardImporter::run(const Progress &progress) {
    if (!m_connection->isConnected())
        m_connection->open();
    // An older base is brought up to date as the window does on opening; without the price
    // history's table the import still runs, recording no history.
    m_priceHistory = Schema::upgrade(m_connection, m_connection->isWritable()).isCurrent();
    QSqlDatabase db = m_connection->database();
    // The pages one run changes stay in memory until the commit: with SQLite's small default
    // cache, a run over a large base spills pages to the file midway, each spill syncing the
    // journal first.
    QSqlQuery pragma(db);
    int cacheSize = 0;
    if (!m_connection->isServer() && pragma.exec(QStringLiteral("PRAGMA cache_size")) &&
        pragma.next()) {
        cacheSize = pragma.value(0).toInt();
        // For SQLite a negative cache_size is in KiB, so -131072 asks for 128 MiB. The old value
        // is put back when the function ends, also on an exception. A saved value of 0 means a
        // server or an unread value, and then nothing is restored.
        pragma.exec(QStringLiteral("PRAGMA cache_size = -131072"));
    }
    const auto restoreCache = qScopeGuard([&] {
        if (cacheSize != 0)
            pragma.exec(QStringLiteral("PRAGMA cache_size = %1").arg(cacheSize));
    });
    if (!db.transaction())
        throw DataError(QStringLiteral("Загрузка не начата: %1").arg(db.lastError().text()));
    ImportSummary summary;
    try {
        summary = pass(true, progress);
        if (summary.cancelled) {
            db.rollback();
            return summary;
        }
        if (!db.commit())
            throw DataError(db.lastError().text());
    } catch (const DataError &e) {
        // A DataError is rolled back and rethrown with the message that the base is unchanged; any
        // other exception, an ImportError for instance, is rolled back and passed on as is.
        db.rollback();
        throw DataError(
            QStringLiteral("Загрузка не выполнена, база не изменена.\n%1").arg(e.message()));
    } catch (...) {
        db.rollback();
        throw;
    }
    // After the commit, the card table and all five reference tables are reported written, whether
    // or not each got a row.
    m_connection->noteWrite(QStringLiteral("tblCard"));
    for (const RefList &r : kRefs)
        m_connection->noteWrite(QString::fromLatin1(r.table));
    summary.written = true;
    return summary;
}

// Writes the rejected rows as CSV: the header row when there is one, then each rejected row padded
// to the sheet's width, with its reason in an extra last column. The file starts with the UTF-8
// byte order mark and is replaced only on commit.
bool CardImporter::saveRejected(const QString &path, const Sheet &sheet,
                                const ImportMapping &mapping, const ImportSummary &summary) {
    QList<QStringList> rows;
    const int columns = sheet.columnCount();
    if (mapping.headerRow) {
        QStringList header;
        for (int c = 0; c < columns; ++c)
            header.append(sheet.cell(0, c).displayText());
        header.append(QStringLiteral("Причина отказа"));
        rows.append(header);
    }
    for (const RejectedRow &r : summary.rejected) {
        QStringList cells = r.cells;
        while (cells.size() < columns)
            cells.append(QString());
        QString reason = QStringLiteral("строка %1").arg(r.row);
        if (!r.column.isEmpty())
            reason += QStringLiteral(", «%1»").arg(r.column);
        cells.append(reason + QStringLiteral(": ") + r.reason);
        rows.append(cells);
    }
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("\xEF\xBB\xBF");
    f.write(toCsv(rows).toUtf8());
    return f.commit();
}
