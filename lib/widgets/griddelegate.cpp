/*
 * Paints and edits grid cells according to their GridColumn: the column's editor kind picks bold
 * text, the editor widget and how values travel between editor and model. initStyleOption adds the
 * caller's selection test and the column background; createEditor builds a line edit, editable
 * combo box, spin box or date-time editor limited by the field. setEditorData and setModelData
 * dispatch on the editor's class; spin and date editors keep their opening value in a dynamic
 * property so an untouched editor writes nothing. Columns outside the list, or without a field,
 * use the default delegate.
 */
#include "griddelegate.h"

#include "field.h"
#include "tablemodel.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <limits>

namespace {
const QString dateTimeFormat = QStringLiteral("dd.MM.yyyy hh:mm");
// Name of the dynamic property that holds the value a spin or date editor opened with.
const char *const shownValue = "shownValue";

bool isBold(GridColumn::Editor editor) {
    return editor == GridColumn::Money || editor == GridColumn::Spin;
}
} // namespace

GridDelegate::GridDelegate(TableModel *model, const QList<GridColumn> &columns,
                           std::function<bool(const QModelIndex &)> isSelected, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_columns(columns)
    , m_isSelected(std::move(isSelected)) {}

const GridColumn *GridDelegate::column(const QModelIndex &index) const {
    // nullptr for a column beyond the caller's list, e.g. when the model has more columns than
    // given.
    return index.column() >= 0 && index.column() < m_columns.size() ? &m_columns[index.column()]
                                                                    : nullptr;
}

void GridDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Lets the caller mark cells as selected beyond the view's own selection.
    if (m_isSelected && m_isSelected(index))
        option->state |= QStyle::State_Selected;
    const GridColumn *c = column(index);
    if (!c)
        return;
    if (isBold(c->editor))
        option->font.setBold(true);
    // A cell the model marks (a value that does not fit its field) keeps the mark.
    if (c->background.isValid() && !(option->state & QStyle::State_Selected) &&
        !index.data(Qt::BackgroundRole).isValid())
        option->backgroundBrush = c->background;
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const {
    const GridColumn *c = column(index);
    const Field *field = m_model->fieldAt(index.column());
    // An unknown column or missing field falls back to the default editor.
    if (!c || !field)
        return QStyledItemDelegate::createEditor(parent, option, index);
    QFont font = option.font;
    font.setBold(isBold(c->editor));

    QWidget *editor = nullptr;
    switch (c->editor) {
    case GridColumn::Text:
    case GridColumn::Money: {
        auto *edit = new QLineEdit(parent);
        if (field->size() > 0)
            edit->setMaxLength(field->size());
        if (c->editor == GridColumn::Money)
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral(R"(\s*-?\d{0,15}([.,]\d{0,4})?\s*)")), edit));
        editor = edit;
        break;
    }
    case GridColumn::PickList:
    case GridColumn::FixedPickList: {
        auto *combo = new QComboBox(parent);
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // PickList asks its provider on every opening so the suggestions are current; without a
        // provider, and for FixedPickList, the stored list is used.
        combo->addItems(c->editor == GridColumn::PickList && c->pickListProvider
                            ? c->pickListProvider()
                            : c->pickList);
        if (field->size() > 0)
            combo->lineEdit()->setMaxLength(field->size());
        editor = combo;
        break;
    }
    case GridColumn::Spin: {
        auto *spin = new QSpinBox(parent);
        const auto limit = std::numeric_limits<int>::max();
        // Without a field range the spin spans -INT_MAX to INT_MAX; field limits are cast to int.
        spin->setRange(field->hasRange() ? int(field->minValue()) : -limit,
                       field->hasRange() ? int(field->maxValue()) : limit);
        editor = spin;
        break;
    }
    case GridColumn::Date: {
        auto *date = new QDateTimeEdit(parent);
        date->setDisplayFormat(dateTimeFormat);
        date->setCalendarPopup(true);
        editor = date;
        break;
    }
    }
    editor->setFont(font);
    // Filled background keeps the painted cell text from showing through the editor.
    editor->setAutoFillBackground(true);
    return editor;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    const QVariant value = index.data(Qt::EditRole);
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        combo->setEditText(value.toString());
    } else if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        // A null value shows the minimum. Example: range 1..10, null value: shows 1 and records 1,
        // so leaving it at 1 writes nothing and the field stays null.
        spin->setValue(value.isNull() ? spin->minimum() : value.toInt());
        spin->setProperty(shownValue, spin->value());
    } else if (auto *date = qobject_cast<QDateTimeEdit *>(editor)) {
        // A null date shows the current date and time, recorded the same way.
        date->setDateTime(value.isNull() ? QDateTime::currentDateTime() : value.toDateTime());
        date->setProperty(shownValue, date->dateTime());
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        edit->setText(value.toString());
    } else {
        QStyledItemDelegate::setEditorData(editor, index);
    }
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                const QModelIndex &index) const {
    // The model reports a refused value through its error handler; the cell keeps its value.
    // A spin or date editor cannot show an empty value: leaving it untouched must not store the
    // stand-in it showed.
    if (auto *combo = qobject_cast<QComboBox *>(editor)) {
        // currentText of an editable combo is its edit text, so text not among the suggestions is
        // stored too.
        model->setData(index, combo->currentText());
    } else if (auto *spin = qobject_cast<QSpinBox *>(editor)) {
        // Only a value the user changed is written; the spin value goes to the model as qlonglong.
        if (spin->value() != spin->property(shownValue).toInt())
            model->setData(index, qlonglong(spin->value()));
    } else if (auto *date = qobject_cast<QDateTimeEdit *>(editor)) {
        if (date->dateTime() != date->property(shownValue).toDateTime())
            model->setData(index, date->dateTime());
    } else if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
        // Text and Money editors store their text as typed.
        model->setData(index, edit->text());
    } else {
        QStyledItemDelegate::setModelData(editor, model, index);
    }
}
