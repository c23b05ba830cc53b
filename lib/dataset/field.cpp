#include "field.h"

#include "dataerror.h"
#include "table.h"

#include <cmath>

namespace {

const QString storedDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The base's own form "yyyy-MM-dd HH:mm:ss", read without Qt's format parser: a journal of
// 100,000 cards would otherwise spend seconds here when sorted or filtered by date.
QDateTime parseStoredDateTime(const QString &t) {
    if (t.size() != 19 || t[4] != u'-' || t[7] != u'-' || t[10] != u' ' || t[13] != u':' ||
        t[16] != u':')
        return QDateTime();
    const auto number = [&](int from, int digits, bool *ok) {
        int n = 0;
        for (int i = from; i < from + digits; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9')
                *ok = false;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    bool ok = true;
    const QDate date(number(0, 4, &ok), number(5, 2, &ok), number(8, 2, &ok));
    const QTime time(number(11, 2, &ok), number(14, 2, &ok), number(17, 2, &ok));
    if (!ok || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

QDateTime parseDateTime(const QString &text) {
    const QDateTime stored = parseStoredDateTime(text);
    if (stored.isValid())
        return stored;
    static const QStringList formats = {
        QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"),
        QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
        QStringLiteral("yyyy-MM-dd"),          QStringLiteral("dd.MM.yyyy H:mm:ss"),
        QStringLiteral("dd.MM.yyyy H:mm"),     QStringLiteral("dd.MM.yyyy")};
    const QString t = text.trimmed();
    for (const QString &format : formats) {
        const QDateTime dt = QDateTime::fromString(t, format);
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

// The messages' %g: up to 15 significant digits, no trailing zeros.
QString numberText(double value) {
    return QString::number(value, 'g', 15);
}

} // namespace

Field::Field(Table *table, int index, const QString &name, FieldType type, int size,
             const QString &displayLabel)
    : m_table(table)
    , m_index(index)
    , m_name(name)
    , m_type(type)
    , m_size(size)
    , m_displayLabel(displayLabel) {}

bool Field::isNull() const {
    return value().isNull();
}

QVariant Field::value() const {
    return m_table->rowValue(m_table->recNo(), m_index);
}

QVariant Field::storedValue() const {
    return isLookup() || m_column < 0 ? QVariant() : m_table->currentStored(m_column);
}

QString Field::asString() const {
    return m_table->rowText(m_table->recNo(), m_index);
}

qint64 Field::asInteger() const {
    const QVariant v = value();
    if (v.metaType() == QMetaType::fromType<Money>())
        return qRound64(v.value<Money>().toDouble());
    return v.toLongLong();
}

double Field::asFloat() const {
    const QVariant v = value();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>().toDouble();
    return v.toDouble();
}

Money Field::asMoney() const {
    const QVariant v = value();
    if (v.metaType() == QMetaType::fromType<Money>())
        return v.value<Money>();
    if (v.metaType() == QMetaType::fromType<QString>())
        return Money::fromString(v.toString());
    return Money::fromDouble(v.toDouble());
}

QDateTime Field::asDateTime() const {
    const QVariant v = value();
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime();
    return parseDateTime(v.toString());
}

QVariant Field::typedValue(const QVariant &stored) const {
    if (stored.isNull())
        return QVariant();
    switch (m_type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return stored.toLongLong();
    case FieldType::Money:
        if (stored.metaType() == QMetaType::fromType<QString>())
            return QVariant::fromValue(Money::fromString(stored.toString()));
        return QVariant::fromValue(Money::fromDouble(stored.toDouble()));
    case FieldType::DateTime:
        return stored.metaType() == QMetaType::fromType<QDateTime>()
                   ? stored
                   : QVariant(parseDateTime(stored.toString()));
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::Lookup:
        break;
    }
    return stored.toString();
}

QString Field::storedProblem(const QVariant &stored) const {
    if (stored.isNull())
        return {};
    const bool isText = stored.metaType() == QMetaType::fromType<QString>() ||
                        stored.metaType() == QMetaType::fromType<QByteArray>();
    switch (m_type) {
    case FieldType::AutoInc:
    case FieldType::Integer: {
        bool ok = true;
        double n = 0;
        if (isText) {
            const qint64 whole = stored.toString().trimmed().toLongLong(&ok, 10);
            n = double(whole);
        } else {
            n = stored.toDouble(&ok);
            ok = ok && std::isfinite(n) && n == std::floor(n);
        }
        if (!ok)
            return QStringLiteral("не целое число");
        // 0 and below stand for "none" in a base; the field's upper bound still holds.
        if (m_hasRange && (n > m_max || n < std::min(0.0, m_min)))
            return QStringLiteral("вне пределов %1–%2").arg(numberText(m_min), numberText(m_max));
        return {};
    }
    case FieldType::Money: {
        bool ok = false;
        if (isText)
            Money::fromString(stored.toString(), &ok);
        else
            Money::fromDouble(stored.toDouble(), &ok);
        return ok ? QString() : QStringLiteral("не число");
    }
    case FieldType::WideString:
        if (m_size > 0 && stored.toString().size() > m_size)
            return QStringLiteral("длиннее %1 знаков").arg(m_size);
        return {};
    case FieldType::DateTime:
    case FieldType::Memo:
    case FieldType::Lookup:
        break;
    }
    return {};
}

QString Field::textOf(const QVariant &v) const {
    if (v.isNull())
        return QString();
    switch (m_type) {
    case FieldType::Money:
        return v.value<Money>().toString();
    case FieldType::DateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    default:
        return v.toString();
    }
}

void Field::checkRange(double value) const {
    if (m_hasRange && (value < m_min || value > m_max))
        throw DataError(
            QStringLiteral("%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                .arg(numberText(value), displayLabel(), numberText(m_min), numberText(m_max)));
}

QVariant Field::integerFromText(const QString &text) const {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw DataError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                            .arg(text, displayLabel()));
    checkRange(double(n));
    return qlonglong(n);
}

QVariant Field::toStored(const QVariant &value) const {
    const bool isText = value.metaType() == QMetaType::fromType<QString>();
    if (isText && value.toString().isEmpty())
        return QVariant();
    switch (m_type) {
    case FieldType::WideString: {
        const QString text = value.toString();
        return m_size > 0 ? text.left(m_size) : text;
    }
    case FieldType::Memo:
    case FieldType::Lookup:
        return value.toString();
    case FieldType::AutoInc:
    case FieldType::Integer: {
        if (isText)
            return integerFromText(value.toString());
        if (value.metaType() == QMetaType::fromType<Money>())
            return toStored(value.value<Money>().toString());
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || d != std::floor(d))
            throw DataError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                                .arg(value.toString(), displayLabel()));
        checkRange(d);
        return value.toLongLong();
    }
    case FieldType::Money: {
        bool ok = false;
        Money money;
        if (value.metaType() == QMetaType::fromType<Money>()) {
            money = value.value<Money>();
            ok = true;
        } else if (isText) {
            money = Money::fromString(value.toString(), &ok);
        } else {
            money = Money::fromDouble(value.toDouble(&ok), &ok);
        }
        if (!ok)
            throw DataError(QStringLiteral("'%1' не является суммой денег (поле '%2')")
                                .arg(value.toString(), displayLabel()));
        return money.toDouble();
    }
    case FieldType::DateTime: {
        const QDateTime dt = value.metaType() == QMetaType::fromType<QDateTime>()
                                 ? value.toDateTime()
                                 : parseDateTime(value.toString());
        if (!dt.isValid())
            throw DataError(QStringLiteral("'%1' не является датой и временем (поле '%2')")
                                .arg(value.toString(), displayLabel()));
        return dt.toString(storedDateFormat);
    }
    }
    return value;
}

void Field::store(const QVariant &stored) {
    m_table->setCurrentStored(this, stored);
}

void Field::setValue(const QVariant &value) {
    if (isReadOnly())
        throw DataError(QStringLiteral("Поле '%1' нельзя изменить").arg(displayLabel()));
    store(value.isNull() ? QVariant() : toStored(value));
}

void Field::setAsString(const QString &text) {
    setValue(text);
}

void Field::setAsInteger(qint64 value) {
    setValue(qlonglong(value));
}

void Field::setAsFloat(double value) {
    setValue(value);
}

void Field::setAsMoney(Money value) {
    setValue(QVariant::fromValue(value));
}

void Field::setAsDateTime(const QDateTime &value) {
    setValue(value.isValid() ? QVariant(value) : QVariant());
}

void Field::clear() {
    setValue(QVariant());
}

void Field::setRange(double min, double max) {
    m_hasRange = true;
    m_min = min;
    m_max = max;
}
