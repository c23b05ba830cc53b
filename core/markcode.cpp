/*
 * Parses, imports and prints marking codes. parse normalises a text (separator spellings, scanner
 * prefix) and walks its application identifiers into a Parsed. readRows and previewList decode a
 * list file and cut it into lines or CSV cells with the same helpers. importList parses every row
 * and inserts the new codes into tblMarkCode inside one transaction, linking each code to a card
 * by GTIN. chooseLabels, labelSource and markPrinted form the printing path: pick the codes, feed
 * them to a report as tbl_Mark, then stamp them printed; every query goes through the local run
 * helper, which throws DataError on any failure.
 */
#include "markcode.h"

#include "connection.h"
#include "dataerror.h"
#include "transaction.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>

#include <algorithm>

namespace MarkCode {

namespace {

// GS1's character set 82: what may stand in a field of a code.
bool inGs1Set(QChar c) {
    const char16_t u = c.unicode();
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z'))
        return true;
    // The u < 128 test comes first so that a non-ASCII character is not truncated by char(u) into
    // one of the listed punctuation marks.
    return u < 128 && QByteArrayView("!\"%&'()*+,-./:;<=>?_").contains(char(u));
}

// One application identifier the parser accepts, with the length rule for its value.
struct Ai {
    const char *id;
    int fixed;     // length of a fixed-length field, 0 for a variable one
    int maxLength; // longest variable field
};

// Only these five identifiers are known; any other two characters where an identifier is due make
// parse fail with the unknown-identifier error.
const Ai kAis[] = {{"01", 14, 14}, {"21", 0, 20}, {"91", 0, 90}, {"92", 0, 90}, {"93", 0, 90}};

} // namespace

bool checkDigitValid(const QString &digits) {
    if (digits.size() < 2)
        return false;
    int sum = 0;
    // Weights 3 and 1 alternate from the digit next to the check digit.
    for (qsizetype i = digits.size() - 2, w = 3; i >= 0; --i, w = 4 - w) {
        // isDigit alone would admit digits of other scripts, whose code points lie above '9';
        // these make the check fail instead of adding a wrong value to the sum.
        if (!digits[i].isDigit() || digits[i].unicode() > '9')
            return false;
        sum += (digits[i].unicode() - '0') * w;
    }
    const QChar last = digits.back();
    // Example: for "0017" the digits before the last give 1×3 + 0×1 + 0×3 = 3, and (10 − 3) % 10 =
    // 7 equals the last digit, so it is valid; the outer % 10 makes a sum ending in 0 need check
    // digit 0, not 10.
    return last >= u'0' && last <= u'9' && (10 - sum % 10) % 10 == last.unicode() - '0';
}

QString gtinOfBarcode(const QString &barcode) {
    const QString b = barcode.trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(b).hasMatch())
        return {};
    // Pads to fourteen digits: the EAN-8 "12345678" gets six leading zeros; any other length, such
    // as ten digits, gives an empty text, as does anything but ASCII digits after trimming.
    if (b.size() == 8 || b.size() == 12 || b.size() == 13 || b.size() == 14)
        return QString(14 - b.size(), u'0') + b;
    return {};
}

ParseResult parse(const QString &text) {
    ParseResult result;
    QString s = text.trimmed();
    // Matches the typed escape texts backslash-x1d and backslash-u001d and the text "<GS>", in any
    // letter case, and turns each into the real 0x1D.
    static const QRegularExpression separators(QStringLiteral("\\\\x1d|\\\\u001d|<GS>"),
                                               QRegularExpression::CaseInsensitiveOption);
    s.replace(separators, QString(GroupSeparator));
    // A scanner's symbology identifier and a leading FNC1 are not part of the code.
    static const QRegularExpression prefix(QStringLiteral("^(\\]d2|\\]C1|\\]Q3)"));
    s.remove(prefix);
    while (s.startsWith(GroupSeparator))
        s.remove(0, 1);
    if (s.isEmpty()) {
        result.error = QStringLiteral("пустая строка");
        return result;
    }
    // Positions in the message count 1-based in the normalised text, so they can differ from the
    // input when a separator was spelled out or a prefix removed; a non-printable character is
    // shown as U+ and four hex digits.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != GroupSeparator && !inGs1Set(s[i])) {
            result.error = QStringLiteral("недопустимый символ «%1» в позиции %2")
                               .arg(s[i].isPrint() ? QString(s[i])
                                                   : QStringLiteral("U+%1").arg(s[i].unicode(), 4,
                                                                                16, QChar(u'0')))
                               .arg(i + 1);
            return result;
        }
    }
    // Because of this test the GTIN is always the first field, and so the first part of code.
    if (!s.startsWith(QLatin1String("01"))) {
        result.error = QStringLiteral("не код маркировки: нет GTIN (01) в начале");
        return result;
    }

    Parsed &p = result.parsed;
    QStringList parts; // normalised fields, each with its AI
    QList<bool> variable;
    QSet<QString> seen;
    qsizetype pos = 0;
    // Each pass reads a two-character identifier and then its value; GS characters between fields
    // are skipped, so doubled separators do no harm.
    while (pos < s.size()) {
        if (s[pos] == GroupSeparator) {
            ++pos;
            continue;
        }
        const QString id = s.mid(pos, 2);
        const Ai *ai = nullptr;
        for (const Ai &a : kAis)
            if (id == QLatin1String(a.id))
                ai = &a;
        if (!ai) {
            result.error = QStringLiteral("неизвестный идентификатор применения «%1»").arg(id);
            return result;
        }
        if (seen.contains(id)) {
            result.error = QStringLiteral("поле (%1) повторяется").arg(id);
            return result;
        }
        seen.insert(id);
        pos += 2;
        QString value;
        // A fixed field needs no separator after it; when the text ends early the value is shorter
        // than 14 and the digit check below rejects it.
        if (ai->fixed) {
            value = s.mid(pos, ai->fixed);
            pos += value.size();
        } else {
            // A variable field runs to the next GS or the end of the text, so a following field
            // written without a separator is only noticed when the combined run exceeds maxLength.
            qsizetype end = s.indexOf(GroupSeparator, pos);
            if (end < 0)
                end = s.size();
            value = s.mid(pos, end - pos);
            pos = end;
            if (value.size() > ai->maxLength) {
                result.error = QStringLiteral("поле (%1) длиннее %2 символов: нет разделителя GS?")
                                   .arg(id)
                                   .arg(ai->maxLength);
                return result;
            }
        }
        // An identifier at the very end of the text, for example a trailing "21", leaves an empty
        // value here.
        if (value.isEmpty()) {
            result.error = id == QLatin1String("21") ? QStringLiteral("пустой серийный номер (21)")
                                                     : QStringLiteral("пустое поле (%1)").arg(id);
            return result;
        }
        if (id == QLatin1String("01")) {
            static const QRegularExpression digits(QStringLiteral("^[0-9]{14}$"));
            if (!digits.match(value).hasMatch()) {
                result.error = QStringLiteral("GTIN (01) должен состоять из 14 цифр");
                return result;
            }
            if (!checkDigitValid(value)) {
                result.error = QStringLiteral("неверная контрольная цифра GTIN %1").arg(value);
                return result;
            }
            p.gtin = value;
        } else if (id == QLatin1String("21")) {
            p.serial = value;
        } else if (id == QLatin1String("91")) {
            p.key = value;
        } else if (id == QLatin1String("92")) {
            p.crypto = value;
        } else {
            // Only identifier 93 reaches this branch, since kAis holds no other.
            p.shortCrypto = value;
        }
        // Fields keep the order of the input; bracketed grows as "[01]" plus 14 digits, then
        // "[21]abc", and so on.
        parts.append(id + value);
        p.bracketed += u'[' + id + u']' + value;
        variable.append(ai->fixed == 0);
    }
    if (p.serial.isEmpty()) {
        result.error = QStringLiteral("нет серийного номера (21)");
        return result;
    }
    if (p.key.isEmpty() != p.crypto.isEmpty()) {
        result.error = QStringLiteral("поля (91) и (92) должны идти вместе");
        return result;
    }
    // Example: the parts 01…, 21abc, 91xy and 92zz give "01…21abc", GS, "91xy", GS, "92zz": no GS
    // after the fixed GTIN or after the last field. Differently spelled inputs thus give equal
    // code texts, which importList compares to find repeats.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        p.code += parts[i];
        if (variable[i] && i + 1 < parts.size())
            p.code += GroupSeparator;
    }
    result.ok = true;
    return result;
}

namespace {

// Expects error to point to a string and writes it only on failure. UTF-16 text without a
// byte-order mark mostly decodes as valid UTF-8 full of NUL characters, so refusing NUL turns it
// into the encoding error; a UTF-16 file with decoding errors ends there too.
QString decode(const QByteArray &bytes, QString *error) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE);
        QString text = decoder(bytes.mid(2));
        if (!decoder.hasError())
            return text;
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8);
        QString text = decoder(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
        if (!decoder.hasError() && !text.contains(QChar(0)))
            return text;
    }
    *error = QStringLiteral("Неизвестная кодировка файла: ожидается UTF-8 или UTF-16 с меткой "
                            "порядка байтов.");
    return {};
}

// The cells of one CSV line; quotes around a cell and doubled quotes inside it as usual.
QStringList cellsOf(const QString &line, QChar delimiter) {
    // A quote opens a quoted part only at the start of a cell, and characters after the closing
    // quote are kept as plain text. Example with ';': "a;b";"x""y" gives a;b and x"y. An empty
    // line gives one empty cell, and a trailing delimiter adds an empty last cell.
    QStringList cells;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == u'"' && i + 1 < line.size() && line[i + 1] == u'"') {
                cell += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"' && cell.isEmpty()) {
            quoted = true;
        } else if (c == delimiter) {
            cells.append(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.append(cell);
    return cells;
}

QChar delimiterOf(const QString &line) {
    QChar best = u';';
    qsizetype most = -1;
    for (QChar d : {QChar(u';'), QChar(u'\t'), QChar(u',')}) {
        const qsizetype n = cellsOf(line, d).size();
        // The strict > sends ties to the earlier candidate, so a line with none of the three
        // delimiters gets ';'.
        if (n > most) {
            most = n;
            best = d;
        }
    }
    return best;
}

} // namespace

// *error must be empty on entry, since any text in it is taken as a failure; an unreadable or
// blank file gives an empty preview.
ListPreview previewList(const QByteArray &bytes, int maxRows, QString *error) {
    ListPreview preview;
    const QList<Row> lines = readRows(bytes, 0, error);
    if (!error->isEmpty() || lines.isEmpty())
        return preview;
    // The delimiter comes from the first non-blank line, as in readRows.
    const QChar delimiter = delimiterOf(lines.first().text);
    int wholeLines = 0;
    QList<int> codes; // by column
    for (const Row &line : lines.first(std::min<qsizetype>(lines.size(), maxRows))) {
        const QStringList cells = cellsOf(line.text, delimiter);
        preview.rows.append(cells);
        preview.columns = std::max(preview.columns, int(cells.size()));
        codes.resize(preview.columns);
        wholeLines += parse(line.text).ok;
        for (qsizetype c = 0; c < cells.size(); ++c)
            codes[c] += parse(cells[c]).ok;
    }
    // best starts at the whole-line count, so a column wins only with strictly more codes, and
    // ties between columns go to the leftmost. Example: ten rows that are all codes as whole lines
    // and also in column 1 give codeColumn 0.
    int best = wholeLines;
    for (int c = 0; c < codes.size(); ++c) {
        if (codes[c] > best) {
            best = codes[c];
            preview.codeColumn = c + 1;
        }
    }
    // No column holds codes: the user picks one, the first by default.
    if (best == 0 && preview.columns > 1)
        preview.codeColumn = 1;
    return preview;
}

QList<Row> readRows(const QByteArray &bytes, int column, QString *error) {
    QList<Row> rows;
    const QString text = decode(bytes, error);
    if (!error->isEmpty())
        return rows;
    // Each physical line is one row; a quoted cell is not continued across a line break.
    const QStringList lines = text.split(u'\n');
    QChar delimiter = u';';
    bool delimiterKnown = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Blank lines are skipped, but i + 1 keeps the row numbers of the file's lines.
        if (line.trimmed().isEmpty())
            continue;
        Row row{int(i + 1), line};
        if (column > 0) {
            // The delimiter is fixed from the first non-blank line for all later lines.
            if (!delimiterKnown) {
                delimiter = delimiterOf(line);
                delimiterKnown = true;
            }
            const QStringList cells = cellsOf(line, delimiter);
            // A row with too few cells gets an empty text, which parse rejects as an empty string.
            row.text = column <= cells.size() ? cells[column - 1] : QString();
        }
        rows.append(row);
    }
    return rows;
}

QString ImportSummary::text() const {
    // A file error is reported alone, without the counts.
    if (!fileError.isEmpty())
        return fileError;
    QStringList lines = {
        QStringLiteral("Загружено кодов: %1").arg(imported),
        QStringLiteral("Уже были в базе: %1").arg(alreadyPresent),
        QStringLiteral("Без карточки (нет товара с таким GTIN): %1").arg(unlinked.size()),
        QStringLiteral("Отклонено строк: %1").arg(rejected.size())};
    // GS is shown as "<GS>", a spelling that parse accepts back.
    for (const QString &code : unlinked)
        lines.append(QStringLiteral("  без карточки: %1")
                         .arg(QString(code).replace(GroupSeparator, QStringLiteral("<GS>"))));
    for (const Rejected &r : rejected)
        lines.append(QStringLiteral("  строка %1: %2").arg(r.row).arg(r.reason));
    return lines.join(u'\n');
}

namespace {

// Binds the values positionally in list order; the returned query stands before its first row.
QSqlQuery run(Connection *connection, const QString &sql, const QVariantList &binds = {}) {
    QSqlQuery q(connection->database());
    if (!q.prepare(sql))
        throw DataError(q.lastError().text());
    for (const QVariant &v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw DataError(q.lastError().text());
    return q;
}

} // namespace

ImportSummary importList(Connection *connection, const QByteArray &bytes, int column,
                         const QDateTime &at) {
    ImportSummary summary;
    const QList<Row> rows = readRows(bytes, column, &summary.fileError);
    if (!summary.fileError.isEmpty())
        return summary;

    // The only commit is at the end, so an exception from run leaves the function before it.
    Transaction transaction(connection);
    // The lowest-numbered card with the GTIN gets the code.
    QHash<QString, qint64> cardOfGtin;
    QSqlQuery cards = run(connection, QStringLiteral("SELECT ID_CARD, Barcode FROM tblCard "
                                                     "WHERE Barcode IS NOT NULL ORDER BY ID_CARD"));
    // ORDER BY ID_CARD and first-insert-wins give the lowest ID: cards 5 and 9 whose barcodes pad
    // to the same GTIN-14 map that GTIN to card 5. Barcodes gtinOfBarcode rejects are ignored.
    while (cards.next()) {
        const QString gtin = gtinOfBarcode(cards.value(1).toString());
        if (!gtin.isEmpty() && !cardOfGtin.contains(gtin))
            cardOfGtin.insert(gtin, cards.value(0).toLongLong());
    }
    const QString stamp = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    QSet<QString> inFile;
    bool first = true;
    for (const Row &row : rows) {
        const ParseResult r = parse(row.text);
        // Only the first non-blank row, and only with a column, counts as a possible header: if it
        // fails to parse it is dropped without being rejected, and if it parses it is imported
        // like any row.
        const bool header = first && column > 0;
        first = false;
        if (!r.ok) {
            if (!header)
                summary.rejected.append({row.row, r.error});
            continue;
        }
        const QString &code = r.parsed.code;
        // The set is checked first, so a repeat within the file costs no query; repeats and codes
        // already in the base both count as alreadyPresent.
        if (inFile.contains(code) ||
            run(connection, QStringLiteral("SELECT 1 FROM tblMarkCode WHERE Code = ?"), {code})
                .next()) {
            ++summary.alreadyPresent;
            continue;
        }
        inFile.insert(code);
        const auto card = cardOfGtin.constFind(r.parsed.gtin);
        // A typed null binds SQL NULL for ID_CARD, and the code is then listed as unlinked.
        const QVariant cardId =
            card == cardOfGtin.cend() ? QVariant(QMetaType::fromType<qint64>()) : QVariant(*card);
        run(connection,
            QStringLiteral("INSERT INTO tblMarkCode (Code, GTIN, ID_CARD, Imported_At) "
                           "VALUES (?, ?, ?, ?)"),
            {code, r.parsed.gtin, cardId, stamp});
        ++summary.imported;
        if (cardId.isNull())
            summary.unlinked.append(code);
    }
    transaction.commit();
    return summary;
}

Counts countsForCard(Connection *connection, qint64 cardId) {
    // count(Printed_At) counts only the rows that carry a print stamp.
    QSqlQuery q = run(connection,
                      QStringLiteral("SELECT count(*), count(Printed_At) FROM tblMarkCode "
                                     "WHERE ID_CARD = ?"),
                      {cardId});
    Counts counts;
    if (q.next()) {
        counts.total = q.value(0).toInt();
        counts.printed = q.value(1).toInt();
    }
    return counts;
}

LabelChoice chooseLabels(Connection *connection, const QList<qint64> &cardIds, bool reprint,
                         int perCard) {
    LabelChoice choice;
    for (qint64 cardId : cardIds) {
        // "Printed_At IS NOT NULL" sorts the unprinted codes first, then each group by ascending
        // id, oldest first.
        QSqlQuery q = run(connection,
                          QStringLiteral("SELECT id_MarkCode, Code, Printed_At FROM tblMarkCode "
                                         "WHERE ID_CARD = ? ORDER BY Printed_At IS NOT NULL, "
                                         "id_MarkCode"),
                          {cardId});
        int taken = 0;
        // perCard of 0 or less sets no limit.
        while (q.next() && (perCard <= 0 || taken < perCard)) {
            const bool printed = !q.value(2).isNull();
            // The printed codes come last, so the first printed one ends this card when reprinting
            // is off.
            if (printed && !reprint)
                break;
            choice.labels.append({q.value(0).toLongLong(), cardId, q.value(1).toString(), printed});
            if (printed)
                choice.reprinted.append(q.value(1).toString());
            ++taken;
        }
        // Cards with no codes, or with only printed ones when reprinting is off, land here.
        if (taken == 0)
            choice.cardsWithoutCodes.append(cardId);
    }
    return choice;
}

QList<qint64> cardsWithCodes(Connection *connection) {
    QList<qint64> cards;
    QSqlQuery q = run(connection, QStringLiteral("SELECT DISTINCT ID_CARD FROM tblMarkCode WHERE "
                                                 "ID_CARD IS NOT NULL ORDER BY ID_CARD"));
    while (q.next())
        cards.append(q.value(0).toLongLong());
    return cards;
}

std::unique_ptr<MemoryDataSource> labelSource(Connection *connection, const QList<Label> &labels) {
    auto source = std::make_unique<MemoryDataSource>(
        QStringLiteral("frDBDataSet1"), QStringLiteral("tbl_Mark"),
        QStringList{QStringLiteral("Code"), QStringLiteral("GTIN"), QStringLiteral("Serial"),
                    QStringLiteral("Card_Name"), QStringLiteral("Razmer"),
                    QStringLiteral("Articul")});
    // Caches the three card texts, so each distinct card is queried once.
    QHash<qint64, QStringList> cards;
    for (const Label &label : labels) {
        if (!cards.contains(label.cardId)) {
            QSqlQuery q = run(connection,
                              QStringLiteral("SELECT c.Card_Name, r.Razmer_Name, c.Articul FROM "
                                             "tblCard c LEFT JOIN tblRazmer r ON r.id_Razmer = "
                                             "c.id_Razmer WHERE c.ID_CARD = ?"),
                              {label.cardId});
            // A card id with no tblCard row gives three empty texts.
            QStringList texts = {QString(), QString(), QString()};
            if (q.next())
                texts = {q.value(0).toString(), q.value(1).toString(), q.value(2).toString()};
            cards.insert(label.cardId, texts);
        }
        const ParseResult parsed = parse(label.code);
        const QStringList &card = cards[label.cardId];
        // The values follow the order of the field names given to the constructor above.
        source->addRecord({parsed.parsed.bracketed, parsed.parsed.gtin, parsed.parsed.serial,
                           card[0], card[1], card[2]});
    }
    return source;
}

void markPrinted(Connection *connection, const QList<Label> &labels, const QDateTime &at) {
    Transaction transaction(connection);
    const QString stamp = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Every label gets the same stamp; a reprinted code's earlier stamp is overwritten.
    for (const Label &label : labels)
        run(connection,
            QStringLiteral("UPDATE tblMarkCode SET Printed_At = ? WHERE id_MarkCode = ?"),
            {stamp, label.codeId});
    transaction.commit();
}

QString countsText(const Counts &counts) {
    return QStringLiteral("Коды маркировки: %1, напечатано %2")
        .arg(counts.total)
        .arg(counts.printed);
}

} // namespace MarkCode
