/*
 * Presents a Table's rows as a Qt item model, one column per chosen field, and keeps a mirror of
 * the table's stored row count plus a flag for a pending inserted record. The table's about-to and
 * done signals drive matching begin and end insert or remove pairs, and entering or leaving the
 * Insert state adds or drops one extra last row for that record. Cells read through rowValue,
 * rowText and rowProblem without moving the table. Edits first move the table's current record,
 * and any DataError goes to errorHandler or the debug log.
 */
#include "tablemodel.h"

#include "dataerror.h"
#include "table.h"

#include <QColor>
#include <QDebug>
#include <QLocale>

TableModel::TableModel(Table *table, const QStringList &fieldNames, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(table) {
    // fieldByName throws DataError for an unknown name, so construction fails instead of leaving a
    // null column.
    for (const QString &name : fieldNames)
        m_fields.append(table->fieldByName(name));
    // The pending record sits at row m_rows, matching recNo() == recordCount() while inserting.
    m_rows = table->recordCount();
    m_pending = table->state() == Table::Insert;
    connect(table, &Table::rowsReset, this, &TableModel::reset);
    connect(table, &Table::rowChanged, this, &TableModel::onRowChanged);
    connect(table, &Table::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows(QModelIndex(), row, row); });
    // The count changes between begin and end, so views see the new row only at endInsertRows.
    connect(table, &Table::rowInserted, this, [this] {
        ++m_rows;
        endInsertRows();
    });
    connect(table, &Table::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(table, &Table::rowRemoved, this, [this] {
        --m_rows;
        endRemoveRows();
    });
    connect(table, &Table::stateChanged, this, &TableModel::onStateChanged);
    connect(table, &Table::currentChanged, this, &TableModel::onCurrentChanged);
    // A field change repaints the whole current row, the same as a move of the current record.
    connect(table, &Table::fieldChanged, this, &TableModel::onCurrentChanged);
}

Field *TableModel::fieldAt(int column) const {
    return column >= 0 && column < m_fields.size() ? m_fields[column] : nullptr;
}

int TableModel::columnOfField(const QString &fieldName) const {
    for (int c = 0; c < m_fields.size(); ++c)
        if (m_fields[c]->name().compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int TableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows + (m_pending ? 1 : 0);
}

int TableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant TableModel::data(const QModelIndex &index, int role) const {
    const Field *field = fieldAt(index.column());
    if (!field || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const int row = index.row();
    // Values another program wrote are shown as they are, marked, and never longer than a
    // cell can use: a text of megabytes would stall every repaint.
    const auto shown = [field](QString text) {
        // A size of 0 means no declared width, so the limit is 1000. With size 40, a 100-character
        // text becomes its first 40 characters plus an ellipsis.
        const qsizetype limit = field->size() > 0 ? field->size() : 1000;
        if (text.size() > limit) {
            text.truncate(limit);
            text += QChar(0x2026);
        }
        return text;
    };
    switch (role) {
    case Qt::DisplayRole: {
        // This is checked before rowValue, because a value the field cannot read has no usable
        // typed form.
        if (!m_table->rowProblem(row, field->index()).isEmpty())
            return shown(m_table->rowStoredText(row, field->index()));
        const QVariant v = m_table->rowValue(row, field->index());
        if (v.isNull())
            return QString();
        if (field->type() == FieldType::Money)
            return v.value<Money>().toString(2).replace(u'.', QLocale().decimalPoint());
        if (field->type() == FieldType::DateTime)
            return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
        if (v.metaType() == QMetaType::fromType<QString>())
            return shown(v.toString());
        return v;
    }
    case Qt::ToolTipRole: {
        const QString problem = m_table->rowProblem(row, field->index());
        return problem.isEmpty() ? QVariant() : QVariant(problem);
    }
    case Qt::BackgroundRole:
        if (!m_table->rowProblem(row, field->index()).isEmpty())
            return QColor(0xFF, 0xD0, 0xD0);
        return QVariant();
    case Qt::EditRole: {
        // Money is edited as its exact text; other kinds as their typed value.
        if (field->type() == FieldType::Money)
            return m_table->rowText(row, field->index());
        return m_table->rowValue(row, field->index());
    }
    case Qt::TextAlignmentRole:
        if (field->type() == FieldType::Money || field->type() == FieldType::Integer ||
            field->type() == FieldType::AutoInc)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case BookmarkRole:
        return m_table->rowBookmark(row);
    default:
        return QVariant();
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (const Field *field = fieldAt(section))
            return field->displayLabel();
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TableModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const Field *field = fieldAt(index.column());
    if (field && !field->isReadOnly() && m_table->canModify())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool TableModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    Field *field = fieldAt(index.column());
    if (role != Qt::EditRole || !field || index.row() < 0 || index.row() >= rowCount())
        return false;
    try {
        // The pending record is already current, so it is written in place. Moving there would
        // first post or cancel the insert.
        const bool pendingRow = m_pending && index.row() == m_rows;
        if (!pendingRow)
            m_table->setRecNo(index.row());
        field->setValue(value);
        return true;
    } catch (const DataError &error) {
        // Returning false tells the view the edit was refused; the message still reaches the user.
        reportError(error.message());
        return false;
    }
}

void TableModel::reportError(const QString &message) const {
    if (errorHandler)
        errorHandler(message);
    else
        qWarning().noquote() << message;
}

void TableModel::reset() {
    beginResetModel();
    m_rows = m_table->recordCount();
    m_pending = m_table->state() == Table::Insert;
    endResetModel();
}

void TableModel::onRowChanged(int row) {
    // This ignores -1 (an empty table's recNo) and a model without columns, where index(row, -1)
    // would be invalid.
    if (row >= 0 && row < rowCount() && !m_fields.isEmpty())
        Q_EMIT dataChanged(index(row, 0), index(row, int(m_fields.size()) - 1));
}

void TableModel::onStateChanged() {
    const bool pending = m_table->state() == Table::Insert;
    // Moves between Browse and Edit leave the pending flag unchanged and emit nothing here.
    if (pending == m_pending)
        return;
    if (pending) {
        // The extra row always goes after the stored rows, at index m_rows.
        beginInsertRows(QModelIndex(), m_rows, m_rows);
        m_pending = true;
        endInsertRows();
    } else {
        beginRemoveRows(QModelIndex(), m_rows, m_rows);
        m_pending = false;
        endRemoveRows();
    }
}

void TableModel::onCurrentChanged() {
    // Serves both currentChanged and fieldChanged, so the signal's argument is ignored and the
    // table's current row is used.
    onRowChanged(m_table->recNo());
}
