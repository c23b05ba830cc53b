// Bracketed texts and expressions from any bytes: split, parsed, evaluated against names that
// resolve through further expressions (as a template's do) and formatted by their tails.
#include "expression.h"
#include "fuzzapp.h"

#include <QDate>

#include <cstdint>

namespace {

class Scope : public ExpressionScope {
public:
    QVariant resolveName(const QString &name, QString *error) override {
        if (name.compare(QLatin1String("price"), Qt::CaseInsensitive) == 0)
            return 99999999999.99;
        if (name.compare(QLatin1String("name"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("Платье");
        if (name.compare(QLatin1String("day"), Qt::CaseInsensitive) == 0)
            return QDate(2026, 12, 13);
        if (m_depth >= 32) {
            *error = QStringLiteral("too deep");
            return {};
        }
        ++m_depth;
        const QVariant value = Expression::parse(name).evaluate(*this, error);
        --m_depth;
        return value;
    }
    QVariant fieldValue(const QString &table, const QString &field, QString *) override {
        return table + field;
    }

private:
    int m_depth = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    startFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    Scope scope;
    for (const TextSegment &segment : splitTextSegments(text)) {
        if (!segment.isExpression)
            continue;
        const Expression expression = Expression::parse(segment.name);
        expression.names();
        QString error;
        const QVariant value = expression.evaluate(scope, &error);
        formatValue(value, segment.format);
    }
    // The whole text as one expression, and each number format on a few exact amounts.
    QString error;
    Expression::parse(text).evaluate(scope, &error);
    for (const double amount : {0.0, -0.5, 1.005, 99999999999.99, -922337203685477.5807})
        formatValue(amount, text);
    return 0;
}
