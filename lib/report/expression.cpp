/*
 * Parses and evaluates report expressions and formats their results. A lexer hands tokens one at a
 * time to a recursive-descent parser, which builds an immutable tree of shared nodes; evaluateNode
 * then walks that tree, asking an ExpressionScope for names and table fields. Every error, from
 * lexing to evaluation, is thrown as EvalError and caught only in Expression::parse and
 * Expression::evaluate, which turn it into a reason string; a parse failure is kept and returned
 * by every later evaluate. The file also splits template text into literal and bracketed segments
 * and formats numbers and dates in the Russian style: comma decimals, no-break-space grouping.
 * Separate depth counters bound both parsing and evaluation.
 */
#include "expression.h"

#include <QDateTime>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Either quote opens a string in the lexer, and both are skipped over by closingBracket.
const QChar kQuotes[] = {QLatin1Char('\''), QLatin1Char('"')};

bool isQuote(QChar c) {
    return c == kQuotes[0] || c == kQuotes[1];
}

// Index of the "]" closing the "[" at open, or -1; quoted text inside does not count.
qsizetype closingBracket(const QString &text, qsizetype open) {
    // The "[" at open brings the depth to 1, and the match is where the depth falls back to 0. A
    // quote suspends counting until the same quote returns, so in "[x ']' y]" the quoted "]" is
    // ignored and the final one is found. An unpaired quote inside makes the result -1.
    int depth = 0;
    QChar quote;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (isQuote(c)) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(']') && --depth == 0) {
            return i;
        }
    }
    return -1;
}

// The only exception type this file throws; it never leaves Expression::parse or
// Expression::evaluate.
struct EvalError {
    QString reason;
};

[[noreturn]] void failEval(const QString &reason) {
    throw EvalError{reason};
}

// Bool is not counted as a number here; toNumber and isTrue each handle it on their own.
bool isNumber(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &v) {
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray ||
           v.typeId() == QMetaType::QChar;
}

bool isDateTime(const QVariant &v) {
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QTime ||
           v.typeId() == QMetaType::QDateTime;
}

// A number from a value: numbers, true/false, empty values (0) and texts that read as numbers
// with either decimal separator.
bool toNumber(const QVariant &v, double *out) {
    // A bool converts as 1 or 0, and invalid or null values as 0. A text is trimmed, blank gives
    // 0, and a comma becomes a dot, so "1,5" gives 1.5 while "1 000" fails. Infinities and NaN are
    // refused.
    if (isNumber(v) || v.typeId() == QMetaType::Bool) {
        *out = v.toDouble();
        return true;
    }
    if (!v.isValid() || v.isNull()) {
        *out = 0;
        return true;
    }
    if (!isText(v))
        return false;
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) {
        *out = 0;
        return true;
    }
    bool ok = false;
    *out = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok && std::isfinite(*out);
}

// The message quotes the value as it would be displayed.
double numberOf(const QVariant &v) {
    double d = 0;
    if (!toNumber(v, &d))
        failEval(QStringLiteral("«%1» — не число").arg(displayText(v)));
    return d;
}

// A function-local static is built once, on first use, and its initialisation is thread-safe under
// C++11.
const QLocale &russian() {
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

// A time alone is put on a fixed day, so times compare only with each other in a meaningful way.
// Texts are tried against the three dd.MM.yyyy patterns, longest first, and then as ISO; if none
// matches, the evaluation fails.
QDateTime dateTimeOf(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().startOfDay();
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QTime:
        return QDateTime(QDate(1899, 12, 30), v.toTime());
    default:
        break;
    }
    const QString text = displayText(v).trimmed();
    for (const char *pattern : {"dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy"}) {
        const QDateTime dt = QDateTime::fromString(text, QLatin1String(pattern));
        if (dt.isValid())
            return dt;
    }
    const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
    if (!iso.isValid())
        failEval(QStringLiteral("«%1» — не дата").arg(text));
    return iso;
}

// A separator goes before each full group of three counted from the right: "1234567" becomes "1
// 234 567" with no-break spaces.
QString groupDigits(const QString &digits) {
    QString result;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += QChar(0x00A0); // no-break space: a price is never wrapped apart
        result += digits.at(i);
    }
    return result;
}

// The shortest decimal text that reads back as value (so 99999999999.99 and 1.005 are their
// written digits, not the binary double's), rounded half away from zero to maxDecimals, trailing
// zeros beyond minDecimals dropped. Done on the digits: no scaling, no 64-bit limit.
QString fixedNumber(double value, int minInt, int minDecimals, int maxDecimals, bool grouping) {
    // displayText gives an empty text for infinities and NaN.
    if (!std::isfinite(value))
        return displayText(value);
    // The longest fixed form of a double, that of the smallest subnormal, has about 326
    // characters, so 400 always fits.
    char buffer[400];
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    // The magnitude is written and the sign is added at the end.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::fixed);
    if (written.ec != std::errc())
        return displayText(value);
    const std::string_view text(buffer, written.ptr - buffer);
    const size_t point = text.find('.');
    std::string digits(text.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view()
                                                         : text.substr(point + 1));
    // Only the first dropped digit is looked at, and rounding the magnitude up makes halves round
    // away from zero. For 1.005 with 2 decimals, the fraction "005" has '5' at index 2, so "100"
    // becomes "101", printed as "1,01".
    const bool roundUp = fraction.size() > size_t(maxDecimals) && fraction[maxDecimals] >= '5';
    fraction.resize(maxDecimals, '0');
    std::string all = digits + fraction;
    // The carry runs through the nines: 9.995 at 2 decimals turns "999" into "000" and prepends
    // '1', giving "1000", which is split as "10" and "00".
    if (roundUp) {
        qsizetype i = static_cast<qsizetype>(all.size()) - 1;
        for (; i >= 0 && all[i] == '9'; --i)
            all[i] = '0';
        if (i >= 0)
            ++all[i];
        else
            all.insert(all.begin(), '1');
    }
    // The split is counted from the right, so a carry that adds a digit lands in the integer part.
    const size_t intSize = all.size() - maxDecimals;
    std::string whole = all.substr(0, intSize);
    fraction = all.substr(intSize);
    // Leading zeros are stripped so that minInt alone decides them: 0.5 gives an empty whole part,
    // which minInt 1 turns back into "0".
    const size_t firstDigit = whole.find_first_not_of('0');
    whole = firstDigit == std::string::npos ? std::string() : whole.substr(firstDigit);
    // A value that rounds to zero gets no minus sign: -0.001 at 2 decimals prints "0", not "-0".
    const bool zero = whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
    QString intPart = QString::fromLatin1(whole);
    while (intPart.size() < minInt)
        intPart.prepend(QLatin1Char('0'));
    if (grouping)
        intPart = groupDigits(intPart);
    QString decimals = QString::fromLatin1(fraction);
    // Zeros are dropped only down to minDecimals: 2.5 with 0 to 2 decimals prints "2,5", and with
    // exactly 2 it prints "2,50".
    while (decimals.size() > minDecimals && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    QString result = (value < 0 && !zero) ? QStringLiteral("-") : QString();
    result += intPart;
    if (!decimals.isEmpty())
        result += QLatin1Char(',') + decimals;
    return result;
}

// x rounded half away from zero to digits decimals, by its written digits as above.
double roundNumber(double x, int digits) {
    if (!std::isfinite(x))
        return x;
    QString text = fixedNumber(x, 1, 0, digits, false);
    bool ok = false;
    const double rounded = text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? rounded : x;
}

bool isMaskChar(QChar c) {
    return c == QLatin1Char('#') || c == QLatin1Char('0') || c == QLatin1Char(',') ||
           c == QLatin1Char('.');
}

// Formats a number by a mask; false when the format is not a number mask.
bool formatNumber(double value, const QString &format, QString *out) {
    QString f = format;
    // "#N2" is read as "N2".
    if (f.startsWith(QLatin1Char('#')) && f.size() > 1 && f.at(1).toUpper() == QLatin1Char('N'))
        f.remove(0, 1);
    if (!f.isEmpty() && f.at(0).toUpper() == QLatin1Char('N')) {
        bool ok = true;
        // "N" alone gives 2 decimals and "N3" gives 3; "Nx" fails toInt, so the format is not
        // taken as a number mask.
        const int decimals = f.size() == 1 ? 2 : f.mid(1).toInt(&ok);
        if (!ok || decimals < 0 || decimals > 9)
            return false;
        *out = fixedNumber(value, 1, decimals, decimals, true);
        return true;
    }
    // The mask is the first run of mask characters; text around it is kept as it is.
    qsizetype first = 0;
    while (first < f.size() && !isMaskChar(f.at(first)))
        ++first;
    qsizetype end = first;
    while (end < f.size() && isMaskChar(f.at(end)))
        ++end;
    if (first == end)
        return false;
    const QString mask = f.mid(first, end - first);
    const QString suffix = f.mid(end);
    const QString around = f.left(first) + suffix;
    // "dd.MM.yyyy" yields the mask "." with "d" and "M" around it, so it is refused here and left
    // for date formatting.
    if (std::any_of(around.begin(), around.end(),
                    [](QChar c) { return QStringLiteral("dMyhHmszaAt").contains(c); }))
        return false; // a date or time pattern, not a number mask
    const qsizetype dot = mask.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? mask : mask.left(dot);
    // Commas after the point are ignored. Each decimal position counts toward maxDecimals, and
    // each '0' among them toward minDecimals.
    const QString decPart =
        dot < 0 ? QString() : QString(mask.mid(dot + 1)).remove(QLatin1Char(','));
    // A second point or more than nine decimals is not a mask this code handles.
    if (decPart.contains(QLatin1Char('.')) || decPart.size() > 9)
        return false;
    const int maxDecimals = static_cast<int>(decPart.size());
    *out = f.left(first) +
           fixedNumber(value, static_cast<int>(intPart.count(QLatin1Char('0'))),
                       static_cast<int>(decPart.count(QLatin1Char('0'))), maxDecimals,
                       intPart.contains(QLatin1Char(','))) +
           suffix;
    return true;
}

// ---- parsing ----

enum class Tok { End, Number, String, Name, Bracket, Op };

struct Token {
    Tok type = Tok::End;
    QString text;
    double number = 0;
};

// Produces one token per call to next. It holds a reference to the text, which must outlive it;
// the Parser built in Expression::parse lives only within that call.
class Lexer {
public:
    explicit Lexer(const QString &text)
        : m_text(text) {}

    // At the end of the text the default token, End, is returned. The two-character operators are
    // tried before the single ones, so "<=" is one token, not "<" followed by "=".
    Token next() {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
        if (m_pos >= m_text.size())
            return {};
        const QChar c = m_text.at(m_pos);
        // Only a digit starts a number, so ".5" lexes as the "." operator followed by 5. A leading
        // minus is a unary operator, not part of the number.
        if (c.isDigit())
            return number();
        if (isQuote(c))
            return string(c);
        if (c == QLatin1Char('['))
            return bracket();
        // After the first character, names may also contain digits and '#'.
        if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && isNameChar(m_text.at(m_pos)))
                ++m_pos;
            return {Tok::Name, m_text.mid(start, m_pos - start)};
        }
        for (const char *op : {"<>", "<=", ">="}) {
            if (QStringView(m_text).mid(m_pos).startsWith(QLatin1String(op))) {
                m_pos += 2;
                return {Tok::Op, QLatin1String(op)};
            }
        }
        if (QStringLiteral("+-*/=<>(),.").contains(c)) {
            ++m_pos;
            return {Tok::Op, QString(c)};
        }
        failEval(QStringLiteral("неожиданный знак «%1»").arg(c));
    }

private:
    static bool isNameChar(QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('#');
    }

    Token number() {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
            ++m_pos;
        // A point is part of the number only when a digit follows it: "1.5" is one token, but in
        // "1." the point is left for the parser.
        if (m_pos + 1 < m_text.size() && m_text.at(m_pos) == QLatin1Char('.') &&
            m_text.at(m_pos + 1).isDigit()) {
            ++m_pos;
            while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                ++m_pos;
        }
        Token t{Tok::Number, m_text.mid(start, m_pos - start)};
        t.number = t.text.toDouble();
        return t;
    }

    // A doubled quote stands for one quote: 'it''s' reads as it's. Running off the end of the text
    // fails the parse.
    Token string(QChar quote) {
        QString value;
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            const QChar c = m_text.at(m_pos);
            if (c == quote) {
                if (m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == quote) {
                    value += quote;
                    ++m_pos;
                    continue;
                }
                ++m_pos;
                return {Tok::String, value};
            }
            value += c;
        }
        failEval(QStringLiteral("незакрытые кавычки"));
    }

    // The bracket contents, quotes and nested brackets included, become one token, which primary
    // later turns into a name.
    Token bracket() {
        const qsizetype close = closingBracket(m_text, m_pos);
        if (close < 0)
            failEval(QStringLiteral("незакрытая скобка «[»"));
        Token t{Tok::Bracket, m_text.mid(m_pos + 1, close - m_pos - 1)};
        m_pos = close + 1;
        return t;
    }

    const QString &m_text;
    qsizetype m_pos = 0;
};

enum class Function {
    If,
    Upper,
    Lower,
    Trim,
    Copy,
    Length,
    Str,
    Round,
    FormatFloat,
    FormatDateTime
};

// minArgs and maxArgs bound the argument count, which call checks after parsing the arguments.
struct FunctionInfo {
    const char *name;
    Function id;
    int minArgs;
    int maxArgs;
};

// COPY and SUBSTR map to the same function.
const FunctionInfo kFunctions[] = {
    {"IF", Function::If, 3, 3},
    {"UPPER", Function::Upper, 1, 1},
    {"LOWER", Function::Lower, 1, 1},
    {"TRIM", Function::Trim, 1, 1},
    {"COPY", Function::Copy, 3, 3},
    {"SUBSTR", Function::Copy, 3, 3},
    {"LENGTH", Function::Length, 1, 1},
    {"STR", Function::Str, 1, 1},
    {"ROUND", Function::Round, 1, 2},
    {"FORMATFLOAT", Function::FormatFloat, 2, 2},
    {"FORMATDATETIME", Function::FormatDateTime, 2, 2},
};

} // namespace

// A run of + - or of * / is one Chain node evaluated in a loop: a long sum is wide, not deep,
// so neither evaluating nor freeing it recurses once per term.
struct Expression::Node {
    // A literal holds value. Negate has one child, Binary two with the comparison operator in
    // name, and Call has its arguments as children along with the function id.
    enum Kind { Literal, Name, Field, Negate, Binary, Chain, Call } kind = Literal;
    QVariant value;
    QString name;  // Name: the name; Field: the table; Binary: the comparison
    QString field; // Field: the field
    Function function = Function::If;
    // The nodes are const and shared, so a tree never changes after parsing and copies of an
    // Expression can share it.
    std::vector<std::shared_ptr<const Node>> children;
    std::vector<QChar> operators; // Chain: the operator before each child after the first
};

namespace {

using NodePtr = std::shared_ptr<const Expression::Node>;
using Node = Expression::Node;

// Grammar, lowest precedence first: comparison is an additive with at most one comparison
// operator; additive chains terms with + and -; term chains unaries with * and /; unary is '-'
// unary or a primary. Comparisons do not chain, so in "a = b = c" parseAll fails on the leftover
// "=".
class Parser {
public:
    explicit Parser(const QString &text)
        : m_lexer(text) {
        // Reading the first token here means m_token is always the lookahead that every parse
        // method inspects.
        advance();
    }

    NodePtr parseAll() {
        if (m_token.type == Tok::End)
            failEval(QStringLiteral("пустое выражение"));
        NodePtr root = comparison();
        if (m_token.type != Tok::End)
            failEval(QStringLiteral("лишнее в выражении: «%1»").arg(m_token.text));
        return root;
    }

private:
    void advance() { m_token = m_lexer.next(); }

    bool isOp(const char *op) const {
        return m_token.type == Tok::Op && m_token.text == QLatin1String(op);
    }

    void expect(const char *op) {
        if (!isOp(op))
            failEval(QStringLiteral("ожидалось «%1»").arg(QLatin1String(op)));
        advance();
    }

    static NodePtr binary(const QString &op, NodePtr left, NodePtr right) {
        auto node = std::make_shared<Node>();
        node->kind = Node::Binary;
        node->name = op;
        node->children = {std::move(left), std::move(right)};
        return node;
    }

    // Each parenthesis and each call argument re-enters comparison, so counting here bounds how
    // deep those can nest.
    NodePtr comparison() {
        const DepthGuard guard(this);
        NodePtr left = additive();
        // "<=" and ">=" arrive as single tokens, so testing "<" before them never splits one.
        for (const char *op : {"=", "<>", "<", ">", "<=", ">="}) {
            if (isOp(op)) {
                advance();
                return binary(QLatin1String(op), left, additive());
            }
        }
        return left;
    }

    NodePtr additive() { return chain(&Parser::term, "+", "-"); }

    NodePtr term() { return chain(&Parser::unary, "*", "/"); }

    // Operands are kept left to right with the first character of each operator. "1-2-3" becomes
    // children 1, 2, 3 with operators '-' and '-', evaluated as (1-2)-3 = -4. A single operand is
    // returned as it is, with no Chain node.
    NodePtr chain(NodePtr (Parser::*operand)(), const char *op1, const char *op2) {
        NodePtr first = (this->*operand)();
        if (!isOp(op1) && !isOp(op2))
            return first;
        auto node = std::make_shared<Node>();
        node->kind = Node::Chain;
        node->children.push_back(std::move(first));
        while (isOp(op1) || isOp(op2)) {
            node->operators.push_back(m_token.text.at(0));
            advance();
            node->children.push_back((this->*operand)());
        }
        return node;
    }

    NodePtr unary() {
        if (isOp("-")) {
            // A run of minus signs recurses without passing through comparison, so it needs its
            // own count.
            const DepthGuard guard(this);
            advance();
            auto node = std::make_shared<Node>();
            node->kind = Node::Negate;
            node->children = {unary()};
            return node;
        }
        return primary();
    }

    NodePtr primary() {
        auto node = std::make_shared<Node>();
        const Token token = m_token;
        switch (token.type) {
        case Tok::Number:
            node->value = token.number;
            advance();
            return node;
        case Tok::String:
            node->value = token.text;
            advance();
            return node;
        case Tok::Bracket:
            node->kind = Node::Name;
            // Brackets go through splitTextSegments so that a format tail is dropped: "[Total
            // #N2]" gives the name "Total".
            node->name =
                splitTextSegments(QLatin1Char('[') + token.text + QLatin1Char(']')).value(0).name;
            advance();
            return node;
        case Tok::Name:
            advance();
            if (isOp("("))
                return call(token.text);
            // The Table."Field" form: the field name must be a quoted string.
            if (isOp(".")) {
                advance();
                if (m_token.type != Tok::String)
                    failEval(QStringLiteral("после «%1.» ожидалось имя поля в кавычках")
                                 .arg(token.text));
                node->kind = Node::Field;
                node->name = token.text;
                node->field = m_token.text;
                advance();
                return node;
            }
            node->kind = Node::Name;
            node->name = token.text;
            return node;
        case Tok::Op:
            // Parentheses only group, and leave no node of their own in the tree.
            if (isOp("(")) {
                advance();
                NodePtr inner = comparison();
                expect(")");
                return inner;
            }
            failEval(QStringLiteral("неожиданный знак «%1»").arg(token.text));
        // Running out of tokens falls through to the "cut off" error below.
        case Tok::End:
            break;
        }
        failEval(QStringLiteral("выражение оборвано"));
    }

    // Function names match without regard to case. The node keeps the table's spelling, so error
    // messages name the function the same way whatever the template wrote. Each argument is a full
    // comparison, and the count is checked only after the closing ")".
    NodePtr call(const QString &name) {
        const FunctionInfo *info = nullptr;
        for (const FunctionInfo &f : kFunctions) {
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
                info = &f;
        }
        if (!info)
            failEval(QStringLiteral("неизвестная функция «%1»").arg(name));
        auto node = std::make_shared<Node>();
        node->kind = Node::Call;
        node->name = QLatin1String(info->name);
        node->function = info->id;
        expect("(");
        if (!isOp(")")) {
            node->children.push_back(comparison());
            while (isOp(",")) {
                advance();
                node->children.push_back(comparison());
            }
        }
        expect(")");
        const int count = static_cast<int>(node->children.size());
        if (count < info->minArgs || count > info->maxArgs)
            failEval(QStringLiteral("неверное число аргументов функции %1").arg(node->name));
        return node;
    }

    // Bounds the recursion, so a damaged template cannot exhaust the stack.
    struct DepthGuard {
        // The depth is held in the Parser, which is discarded after any failure, so a count left
        // raised by a throw is never read again.
        explicit DepthGuard(Parser *parser)
            : m_parser(parser) {
            if (++m_parser->m_depth > kMaxDepth)
                failEval(QStringLiteral("выражение вложено слишком глубоко"));
        }
        ~DepthGuard() { --m_parser->m_depth; }
        Parser *m_parser;
    };
    static constexpr int kMaxDepth = 200;

    Lexer m_lexer;
    Token m_token;
    int m_depth = 0;
};

// ---- evaluation ----

QVariant evaluateNode(const Node &node, ExpressionScope &scope);

// Bools are taken as they are and numbers by being non-zero; anything else is true when its
// display text is not empty. The text "0" is therefore true, while null is false.
bool isTrue(const QVariant &v) {
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (isNumber(v))
        return v.toDouble() != 0;
    return !displayText(v).isEmpty();
}

// Dates win when either side is a date, and the other side must then read as one or the evaluation
// fails. Next, if either side is a number and both convert, they compare as numbers: 10 > "9".
// Otherwise the display texts compare by UTF-16 code units, case-sensitively, so "10" < "9".
QVariant compare(const QString &op, const QVariant &a, const QVariant &b) {
    int order = 0;
    double x = 0, y = 0;
    if (isDateTime(a) || isDateTime(b)) {
        const QDateTime da = dateTimeOf(a), db = dateTimeOf(b);
        order = da < db ? -1 : (db < da ? 1 : 0);
    } else if ((isNumber(a) || isNumber(b)) && toNumber(a, &x) && toNumber(b, &y)) {
        order = x < y ? -1 : (y < x ? 1 : 0);
    } else {
        order = displayText(a).compare(displayText(b));
    }
    if (op == QLatin1String("="))
        return order == 0;
    if (op == QLatin1String("<>"))
        return order != 0;
    if (op == QLatin1String("<"))
        return order < 0;
    if (op == QLatin1String(">"))
        return order > 0;
    if (op == QLatin1String("<="))
        return order <= 0;
    return order >= 0;
}

// "+" with a text on either side joins texts. Everything else is numeric, and division by an exact
// zero fails instead of giving infinity.
QVariant arithmetic(const QString &op, const QVariant &a, const QVariant &b) {
    if (op == QLatin1String("+") && (isText(a) || isText(b)))
        return displayText(a) + displayText(b);
    const double x = numberOf(a), y = numberOf(b);
    if (op == QLatin1String("+"))
        return x + y;
    if (op == QLatin1String("-"))
        return x - y;
    if (op == QLatin1String("*"))
        return x * y;
    if (y == 0)
        failEval(QStringLiteral("деление на ноль"));
    return x / y;
}

// Arguments are evaluated only when used, so IF evaluates just the branch it picks: IF(x <> 0, 1 /
// x, 0) never divides by zero.
QVariant callFunction(const Node &node, ExpressionScope &scope) {
    const auto arg = [&](int i) { return evaluateNode(*node.children[i], scope); };
    switch (node.function) {
    case Function::If:
        return isTrue(arg(0)) ? arg(1) : arg(2);
    case Function::Upper:
        return displayText(arg(0)).toUpper();
    case Function::Lower:
        return displayText(arg(0)).toLower();
    case Function::Trim:
        return displayText(arg(0)).trimmed();
    case Function::Copy: {
        const QString s = displayText(arg(0));
        // The start position counts from 1 and is clamped to at least 1, and the count is clamped
        // to at least 0. COPY('abcdef', 3, 2) gives "cd"; a start past the end gives an empty
        // text.
        const double from = std::max(1.0, numberOf(arg(1)));
        const double count = std::max(0.0, numberOf(arg(2)));
        if (from > s.size())
            return QString();
        return s.mid(static_cast<qsizetype>(from) - 1,
                     static_cast<qsizetype>(std::min<double>(count, s.size())));
    }
    case Function::Length:
        return static_cast<int>(displayText(arg(0)).size());
    case Function::Str:
        return displayText(arg(0));
    case Function::Round: {
        const double x = numberOf(arg(0));
        const double digits = node.children.size() > 1 ? numberOf(arg(1)) : 0;
        // The negated form also refuses NaN, for which both comparisons are false.
        if (!(digits >= 0 && digits <= 9)) // NaN too
            failEval(QStringLiteral("ROUND: число знаков от 0 до 9"));
        return roundNumber(x, static_cast<int>(digits));
    }
    case Function::FormatFloat: {
        const QString mask = displayText(arg(0));
        QString out;
        if (!formatNumber(numberOf(arg(1)), mask, &out))
            failEval(QStringLiteral("FORMATFLOAT: неверная маска «%1»").arg(mask));
        return out;
    }
    case Function::FormatDateTime:
        // The pattern comes first and the value second, and locale-dependent parts such as month
        // names come out in Russian.
        return russian().toString(dateTimeOf(arg(1)), displayText(arg(0)));
    }
    return {};
}

// Nesting of evaluations on this thread, counted across names that resolve through other
// expressions, so no template can run the stack out however its parts are combined.
thread_local int evaluationDepth = 0;
// This limit is separate from the parser's 200; it counts every node visited on this thread,
// including those of other expressions that names resolve through.
constexpr int kMaxEvaluationDepth = 400;

QVariant evaluateNode(const Node &node, ExpressionScope &scope) {
    // When the constructor throws, the destructor never runs, so the count is taken back by hand
    // before throwing.
    struct DepthCount {
        DepthCount() {
            if (++evaluationDepth > kMaxEvaluationDepth) {
                --evaluationDepth;
                failEval(QStringLiteral("выражение вложено слишком глубоко"));
            }
        }
        ~DepthCount() { --evaluationDepth; }
    } depthCount;
    // A scope reports failure through a non-empty error rather than through the value it returns.
    QString error;
    switch (node.kind) {
    case Node::Literal:
        return node.value;
    case Node::Name: {
        QVariant v = scope.resolveName(node.name, &error);
        if (!error.isEmpty())
            failEval(error);
        return v;
    }
    case Node::Field: {
        QVariant v = scope.fieldValue(node.name, node.field, &error);
        if (!error.isEmpty())
            failEval(error);
        return v;
    }
    case Node::Negate:
        // The operand must convert to a number, so -'abc' fails, while -'' gives -0.
        return -numberOf(evaluateNode(*node.children[0], scope));
    case Node::Binary: {
        const QVariant a = evaluateNode(*node.children[0], scope);
        const QVariant b = evaluateNode(*node.children[1], scope);
        return compare(node.name, a, b);
    }
    case Node::Chain: {
        // Texts joined one after another grow in place, not copied whole at every "+".
        QVariant result = evaluateNode(*node.children[0], scope);
        QString joined;
        bool joining = false;
        for (size_t i = 1; i < node.children.size(); ++i) {
            const QChar op = node.operators[i - 1];
            const QVariant next = evaluateNode(*node.children[i], scope);
            if (op == QLatin1Char('+') && (joining || isText(result) || isText(next))) {
                if (!joining)
                    joined = displayText(result);
                joining = true;
                joined += displayText(next);
                continue;
            }
            if (joining) {
                result = joined;
                joining = false;
            }
            result = arithmetic(QString(op), result, next);
        }
        return joining ? QVariant(joined) : result;
    }
    case Node::Call:
        return callFunction(node, scope);
    }
    return {};
}

} // namespace

// Unbracketed text becomes literal segments. A "[" without its "]" leaves it and the rest of the
// text literal. Literal pieces on either side of an unmatched "[" are merged into one segment.
QList<TextSegment> splitTextSegments(const QString &text) {
    QList<TextSegment> segments;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('['), i);
        const qsizetype close = open < 0 ? -1 : closingBracket(text, open);
        if (close < 0) {
            literal += QStringView(text).mid(i);
            break;
        }
        literal += QStringView(text).mid(i, open - i);
        if (!literal.isEmpty())
            segments.append({literal, false, {}, {}});
        literal.clear();
        TextSegment segment{text.mid(open + 1, close - open - 1), true, {}, {}};
        // The format starts at the '#' after the first " #", so "[Sum #N2]" gives the name "Sum"
        // and the format "#N2".
        const qsizetype tail = segment.text.indexOf(QLatin1String(" #"));
        segment.name = tail < 0 ? segment.text : segment.text.left(tail);
        segment.format = tail < 0 ? QString() : segment.text.mid(tail + 1);
        segments.append(segment);
        i = close + 1;
    }
    if (!literal.isEmpty())
        segments.append({literal, false, {}, {}});
    return segments;
}

// Errors are caught here, not thrown to the caller; on failure the root stays empty and the reason
// waits for evaluate.
Expression Expression::parse(const QString &text) {
    Expression e;
    try {
        e.m_root = Parser(text).parseAll();
    } catch (const EvalError &error) {
        e.m_error = error.reason;
    }
    return e;
}

// Both a stored parse error and an evaluation error give an invalid QVariant with the reason in
// error, which may be null.
QVariant Expression::evaluate(ExpressionScope &scope, QString *error) const {
    if (!m_root) {
        if (error)
            *error = m_error;
        return {};
    }
    try {
        return evaluateNode(*m_root, scope);
    } catch (const EvalError &e) {
        if (error)
            *error = e.reason;
        return {};
    }
}

// An explicit stack walks the tree, so a deep tree needs no recursion. Names come out in no source
// order and repeat as often as they appear; fields are not included.
QStringList Expression::names() const {
    QStringList names;
    std::vector<const Node *> pending;
    if (m_root)
        pending.push_back(m_root.get());
    while (!pending.empty()) {
        const Node *node = pending.back();
        pending.pop_back();
        if (node->kind == Node::Name)
            names.append(node->name);
        for (const NodePtr &child : node->children)
            pending.push_back(child.get());
    }
    return names;
}

// A whole double below 1e15 prints with no decimals, so 3.0 gives "3". Other doubles use 15
// significant digits and a comma, so 2.5 gives "2,5". Infinities and NaN give an empty text.
QString displayText(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("Да") : QStringLiteral("Нет");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return {};
        if (d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<long long>(d));
        return QString::number(d, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    default:
        return value.toString();
    }
}

// Dates use the format as a pattern, without its optional leading '#'. A blank value is not
// formatted, so an empty field never becomes "0,00". A value that is not a number, or a format
// that is not a number mask, falls back to the display text.
QString formatValue(const QVariant &value, const QString &format) {
    if (format.isEmpty())
        return displayText(value);
    if (isDateTime(value)) {
        const QString pattern = format.startsWith(QLatin1Char('#')) ? format.mid(1) : format;
        return russian().toString(dateTimeOf(value), pattern);
    }
    double number = 0;
    QString out;
    if (!displayText(value).trimmed().isEmpty() && toNumber(value, &number) &&
        formatNumber(number, format, &out)) {
        // A text "-0" (a negative amount under a unit) keeps its sign through the format.
        if (number == 0 && isText(value) && value.toString().trimmed().startsWith(u'-') &&
            !out.startsWith(u'-'))
            out.prepend(u'-');
        return out;
    }
    return displayText(value);
}

// Wraps the reason in marker text that can be placed inline in a rendered value.
QString errorMarker(const QString &reason) {
    return QStringLiteral("⟨ошибка: %1⟩").arg(reason);
}
