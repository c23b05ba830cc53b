/*
 * Checks barcode values against each symbology's rules for characters, length and check digits,
 * and maps each symbology to the name templates store and the title users see. checkBarcodeValue
 * runs prepare, which switches on the type and uses small character predicates or checkGtin,
 * checkUpcE and checkGs1. prepare fills a BarcodeValue with the bytes handed to the encoder, the
 * input mode, and, for a GTIN given without its check digit, the completed digits. When a check
 * fails, the reason goes into the value's error and its data and completed are cleared. The
 * typeInfos table is the one place the other lookups read, and its order is the order
 * allBarcodeTypes lists.
 */
#include "barcodevalue.h"

#include <algorithm>

namespace {

// One row per symbology: the name stored in template files and the title shown in the designer.
struct TypeInfo {
    BarcodeType type;
    const char *name;
    const char *title;
};

// Every BarcodeType needs a row here; infoOf reaches Q_UNREACHABLE for a type without one, and
// allBarcodeTypes lists types in this row order.
constexpr TypeInfo typeInfos[] = {
    {BarcodeType::Code2of5Interleaved, "I2of5", "2 of 5 Interleaved"},
    {BarcodeType::Code2of5Industrial, "Ind2of5", "2 of 5 Industrial"},
    {BarcodeType::Code2of5Matrix, "Mat2of5", "2 of 5 Matrix"},
    {BarcodeType::Code39, "Code39", "Code 39"},
    {BarcodeType::Code39Extended, "Code39Ext", "Code 39 Extended"},
    {BarcodeType::Code128A, "Code128A", "Code 128 A"},
    {BarcodeType::Code128B, "Code128B", "Code 128 B"},
    {BarcodeType::Code128C, "Code128C", "Code 128 C"},
    {BarcodeType::Code93, "Code93", "Code 93"},
    {BarcodeType::Code93Extended, "Code93Ext", "Code 93 Extended"},
    {BarcodeType::Msi, "MSI", "MSI"},
    {BarcodeType::PostNet, "PostNet", "PostNet"},
    {BarcodeType::Codabar, "Codabar", "Codabar"},
    {BarcodeType::Ean8, "EAN8", "EAN-8"},
    {BarcodeType::Ean13, "EAN13", "EAN-13"},
    {BarcodeType::UpcA, "UPCA", "UPC-A"},
    {BarcodeType::UpcE0, "UPCE0", "UPC-E0"},
    {BarcodeType::UpcE1, "UPCE1", "UPC-E1"},
    {BarcodeType::UpcSupp2, "UPCSupp2", "UPC Supp 2"},
    {BarcodeType::UpcSupp5, "UPCSupp5", "UPC Supp 5"},
    {BarcodeType::Ean128A, "EAN128A", "EAN-128 A"},
    {BarcodeType::Ean128B, "EAN128B", "EAN-128 B"},
    {BarcodeType::Ean128C, "EAN128C", "EAN-128 C"},
    {BarcodeType::QrCode, "QR", "QR Code"},
    {BarcodeType::Gs1DataMatrix, "GS1DataMatrix", "GS1 DataMatrix"},
};

// Linear search of the table; with 25 rows this costs nothing worth caching.
const TypeInfo &infoOf(BarcodeType type) {
    for (const TypeInfo &info : typeInfos) {
        if (info.type == type)
            return info;
    }
    Q_UNREACHABLE();
}

// Always returns false, so callers can write either `return fail(...)` or `condition ||
// fail(...)`; error may be null when the caller wants no reason.
bool fail(QString *error, const QString &reason) {
    if (error)
        *error = reason;
    return false;
}

// std::all_of is true for an empty string, which is why prepare refuses an empty value before any
// of these checks run.
bool allOf(const QString &s, bool (*pred)(QChar)) {
    return std::all_of(s.cbegin(), s.cend(), pred);
}

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}
bool isAscii(QChar c) {
    return c.unicode() < 128;
}
bool isPrintableAscii(QChar c) {
    return c.unicode() >= 32 && c.unicode() < 127;
}
// Codes 0 to 95: control characters, digits, punctuation and upper case, but no lower case.
bool isCode128A(QChar c) {
    return c.unicode() < 96;
}
bool isCode39(QChar c) {
    return isDigit(c) || (c >= u'A' && c <= u'Z') || QStringView(u" -.$/+%").contains(c);
}
bool isCodabarBody(QChar c) {
    return isDigit(c) || QStringView(u"-$:/.+").contains(c);
}
bool isCodabarGuard(QChar c) {
    return QStringView(u"ABCDabcd").contains(c);
}

// A GTIN-like value: `bodyLength` digits, optionally followed by its check digit, which must match.
bool checkGtin(const QString &value, int bodyLength, const QString &title, QString *body,
               QString *error) {
    // Characters are checked before length, so a value with a letter reports bad characters
    // whatever its length. For EAN-13 (bodyLength 12), "400638133393" is the whole body, and
    // "4006381333931" has body "400638133393", whose check digit is 1, so it passes.
    if (!allOf(value, isDigit))
        return fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
    if (value.size() != bodyLength && value.size() != bodyLength + 1)
        return fail(error, QStringLiteral("Неверная длина значения для %1").arg(title));
    *body = value.left(bodyLength);
    // The body is written before the check-digit comparison, so it holds the first bodyLength
    // digits even when the check fails.
    const QChar check = gs1CheckDigit(*body);
    if (value.size() == bodyLength + 1 && value.back() != check)
        return fail(
            error,
            QStringLiteral("Неверная контрольная цифра %1 (должна быть %2)").arg(title, check));
    return true;
}

// The body is always the number system plus six digits: "123456" for UPC-E0 becomes "0123456",
// while a 7- or 8-digit value keeps its first seven.
bool checkUpcE(const QString &value, QChar numberSystem, const QString &title, QString *body,
               QString *error) {
    if (!allOf(value, isDigit))
        return fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
    // 6 digits, or the number system first, or the number system and the check digit around them.
    if (value.size() == 6)
        *body = numberSystem + value;
    else if (value.size() == 7 || value.size() == 8)
        *body = value.left(7);
    else
        return fail(error, QStringLiteral("Неверная длина значения для %1").arg(title));
    // For a 6-digit value this always holds; for 7 or 8 digits it refuses a leading digit of the
    // wrong number system, such as "1123456" for UPC-E0.
    if (body->front() != numberSystem)
        return fail(error, QStringLiteral("%1 начинается с цифры %2").arg(title, numberSystem));
    // The check digit is taken over the UPC-A expansion, not the seven digits: "0123456" expands
    // to "01234500006", and its check digit is what an eighth digit must equal.
    const QChar check = gs1CheckDigit(expandUpcE(*body));
    if (value.size() == 8 && value.back() != check)
        return fail(
            error,
            QStringLiteral("Неверная контрольная цифра %1 (должна быть %2)").arg(title, check));
    return true;
}

// GS1 data with application identifiers in brackets, "[01]04601234567893[10]ABC", or in
// parentheses. `valueChar` limits the characters of the data fields.
bool checkGs1(const QString &value, bool (*valueChar)(QChar), const QString &title,
              BarcodeValue *enc, QString *error) {
    // prepare has already refused an empty value, so front() is safe here; the first character
    // chooses which bracket pair marks the AIs.
    const QChar open = value.front();
    if (open != u'[' && open != u'(')
        return fail(error, QStringLiteral("Для %1 нужны коды AI в скобках: [01]…").arg(title));
    const QChar close = open == u'[' ? u']' : u')';
    // Inside an AI any printable ASCII passes; outside, valueChar applies too. For Ean128C,
    // "[01]04601234567893[10]ABC" fails on "ABC".
    bool inAi = false;
    for (QChar c : value) {
        if (c == open || c == close)
            inAi = c == open;
        else if (!isPrintableAscii(c) || (!inAi && !valueChar(c)))
            return fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
    }
    // The input mode tells the encoder which bracket style to read the AIs from.
    enc->input = open == u'(' ? BarcodeValue::Input::Gs1Parens : BarcodeValue::Input::Gs1;
    // Every character passed isPrintableAscii above, so the Latin-1 conversion loses nothing.
    enc->data = value.toLatin1();
    return true;
}

// Returns false with the reason in error on refusal. Cases that hand the value over unchanged rely
// on the default data set below.
bool prepare(BarcodeType type, const QString &value, BarcodeValue *enc, QString *error) {
    const QString title = barcodeTypeTitle(type);
    if (value.isEmpty())
        return fail(error, QStringLiteral("Пустое значение штрихкода"));
    const auto requireChars = [&](bool (*pred)(QChar)) {
        return allOf(value, pred) ||
               fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
    };
    QString body;
    // This default is lossless for the cases that restrict characters to ASCII, and is overwritten
    // by cases that change the bytes.
    enc->data = value.toLatin1();
    switch (type) {
    case BarcodeType::Code2of5Interleaved:
        return requireChars(isDigit);
    case BarcodeType::Code2of5Industrial:
        return requireChars(isDigit);
    case BarcodeType::Code2of5Matrix:
        return requireChars(isDigit);
    case BarcodeType::Code39:
        // Lower case is refused: upper-cased quietly, it would encode another value.
        return requireChars(isCode39);
    case BarcodeType::Code39Extended:
        return requireChars(isAscii);
    case BarcodeType::Code128A:
        return requireChars(isCode128A);
    case BarcodeType::Code128B:
        return requireChars(isPrintableAscii);
    case BarcodeType::Code128C:
        if (!requireChars(isDigit))
            return false;
        // Code 128 C encodes digits in pairs, so an odd count cannot be drawn.
        return value.size() % 2 == 0 ||
               fail(error, QStringLiteral("Для %1 нужно чётное число цифр").arg(title));
    case BarcodeType::Code93:
        // The encoder's Code 93 is the full-ASCII one; the plain code takes the Code 39 set.
        return requireChars(isCode39);
    case BarcodeType::Code93Extended:
        return requireChars(isAscii);
    case BarcodeType::Msi:
        return requireChars(isDigit);
    case BarcodeType::PostNet:
        if (!requireChars(isDigit))
            return false;
        // PostNet takes only 5, 9 or 11 digits.
        return value.size() == 5 || value.size() == 9 || value.size() == 11 ||
               fail(error, QStringLiteral("Неверная длина значения для %1").arg(title));
    case BarcodeType::Codabar: {
        // A value is guarded when it starts with A to D in either case; its last character must
        // then be a guard too. "A123B" has body "123", "a1b" becomes "A1B", and a lone "A" is
        // refused.
        const bool guarded = isCodabarGuard(value.front());
        if (guarded && (value.size() < 2 || !isCodabarGuard(value.back())))
            return fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
        body = guarded ? value.mid(1, value.size() - 2) : value;
        if (!allOf(body, isCodabarBody))
            return fail(error, QStringLiteral("Недопустимые символы для %1").arg(title));
        // Without its own start and stop characters the value gets A…B.
        enc->data = (guarded ? value.toUpper() : u'A' + value + u'B').toLatin1();
        return true;
    }
    case BarcodeType::Ean8:
    case BarcodeType::Ean13:
    case BarcodeType::UpcA: {
        // The encoder computes the check digit itself; a given one is checked here first.
        const int length = type == BarcodeType::Ean8 ? 7 : type == BarcodeType::Ean13 ? 12 : 11;
        if (!checkGtin(value, length, title, &body, error))
            return false;
        // The encoder always gets the body without a check digit, even when the value carried a
        // correct one.
        enc->data = body.toLatin1();
        // Only a value given without its check digit gets completed: "400638133393" completes to
        // "4006381333931".
        if (value.size() == length)
            enc->completed = value + gs1CheckDigit(value);
        return true;
    }
    case BarcodeType::UpcE0:
    case BarcodeType::UpcE1:
        if (!checkUpcE(value, type == BarcodeType::UpcE0 ? u'0' : u'1', title, &body, error))
            return false;
        // The number system and six digits; the check digit is left to the encoder.
        enc->data = body.toLatin1();
        return true;
    case BarcodeType::UpcSupp2:
    case BarcodeType::UpcSupp5:
        if (!requireChars(isDigit))
            return false;
        // Supplements take exactly 2 or 5 digits.
        return value.size() == (type == BarcodeType::UpcSupp2 ? 2 : 5) ||
               fail(error, QStringLiteral("Неверная длина значения для %1").arg(title));
    case BarcodeType::Ean128A:
        return checkGs1(value, isCode128A, title, enc, error);
    case BarcodeType::Ean128B:
        return checkGs1(value, isPrintableAscii, title, enc, error);
    case BarcodeType::Ean128C:
        return checkGs1(value, isDigit, title, enc, error);
    case BarcodeType::QrCode:
        enc->input = BarcodeValue::Input::Unicode;
        enc->data = value.toUtf8();
        // Beyond Latin-1, said to be UTF-8 rather than left to the encoder's guess.
        enc->utf8 =
            !std::all_of(value.cbegin(), value.cend(), [](QChar c) { return c.unicode() < 256; });
        return true;
    case BarcodeType::Gs1DataMatrix:
        return checkGs1(value, isPrintableAscii, title, enc, error);
    }
    Q_UNREACHABLE();
}

} // namespace

// Weights alternate 3 and 1 starting from the rightmost digit. For "400638133393" the weighted sum
// is 89, so the result is '1'. Callers in this file pass only digits.
QChar gs1CheckDigit(const QString &digits) {
    int sum = 0;
    int weight = 3;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digits[i].digitValue() * weight;
        weight = 4 - weight;
    }
    // The outer % 10 turns a remainder of 0 into the digit '0' rather than 10.
    return QChar(u'0' + (10 - sum % 10) % 10);
}

// e is the number system followed by six digits; the sixth digit picks where the zeros go in the
// eleven-digit result.
QString expandUpcE(const QString &e) {
    const QChar ns = e[0];
    const QString d = e.mid(1);
    switch (d[5].digitValue()) {
    case 0:
    case 1:
    case 2:
        // Last digit 0 to 2: "0123452" expands to "01220000345", the last digit becoming the third
        // manufacturer digit.
        return ns + d.left(2) + d[5] + QStringLiteral("0000") + d.mid(2, 3);
    case 3:
        // Last digit 3: "0123453" expands to "01230000045".
        return ns + d.left(3) + QStringLiteral("00000") + d.mid(3, 2);
    case 4:
        return ns + d.left(4) + QStringLiteral("00000") + d[4];
    default:
        return ns + d.left(5) + QStringLiteral("0000") + d[5];
    }
}

// In table order, so lists built from this keep that order.
QList<BarcodeType> allBarcodeTypes() {
    QList<BarcodeType> types;
    for (const TypeInfo &info : typeInfos)
        types.append(info.type);
    return types;
}

QString barcodeTypeName(BarcodeType type) {
    return QString::fromLatin1(infoOf(type).name);
}

// The comparison ignores case, so "ean13" also finds EAN-13; on no match *type is left untouched.
bool barcodeTypeFromName(const QString &name, BarcodeType *type) {
    for (const TypeInfo &info : typeInfos) {
        if (name.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0) {
            *type = info.type;
            return true;
        }
    }
    return false;
}

QString barcodeTypeTitle(BarcodeType type) {
    return QString::fromUtf8(infoOf(type).title);
}

bool isMatrixBarcode(BarcodeType type) {
    return type == BarcodeType::QrCode || type == BarcodeType::Gs1DataMatrix;
}

// 0.33 mm for the EAN and UPC family, 0.25 mm for every other type.
double nominalBarcodeModule(BarcodeType type) {
    switch (type) {
    case BarcodeType::Ean8:
    case BarcodeType::Ean13:
    case BarcodeType::UpcA:
    case BarcodeType::UpcE0:
    case BarcodeType::UpcE1:
    case BarcodeType::UpcSupp2:
    case BarcodeType::UpcSupp5:
        return 0.33;
    default:
        return 0.25;
    }
}

// checked.error doubles as the out-parameter for the reason; on failure data and completed are
// cleared so the value carries only that reason.
BarcodeValue checkBarcodeValue(BarcodeType type, const QString &value) {
    BarcodeValue checked;
    if (!prepare(type, value, &checked, &checked.error)) {
        checked.data.clear();
        checked.completed.clear();
    }
    return checked;
}
