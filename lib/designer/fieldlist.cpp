/*
 * Builds the grouped list of fields a template can print and shows it as a drag source for the
 * canvas. designerFieldGroups takes its groups from the document's program data if there is any,
 * or else from its data sources and the caller's named values, and always adds the template
 * variables last. setGroups turns these groups into a two-level tree whose headings carry no
 * expression. Each entry keeps its expression and barcode flag in item roles, and fieldOf reads
 * them back. startDrag uses dragData to pack the current entry in the canvas's field MIME format.
 */
#include "fieldlist.h"

#include "designercanvas.h"
#include "designerdocument.h"

#include <QDrag>
#include <QMimeData>

namespace {

// Item data roles for an entry's expression and barcode flag. Headings never get them, which is
// how fieldOf tells the two apart.
constexpr int kExpressionRole = Qt::UserRole + 1;
constexpr int kBarcodeRole = Qt::UserRole + 2;

} // namespace

QList<DesignerFieldGroup> designerFieldGroups(const DesignerDocument &document,
                                              const QStringList &namedValues) {
    QList<DesignerFieldGroup> groups;
    // When program data is present, its groups are taken as they are and the data sources and
    // named values are not listed. The template variables still follow.
    if (DesignerData *data = document.data()) {
        groups = data->fieldGroups();
    } else {
        for (const ReportDataSource *source : document.report().dataSources()) {
            DesignerFieldGroup group{source->tableName(), {}};
            // The field name is quoted after the table name: table Goods with field Price gives
            // [Goods."Price"].
            for (const QString &field : source->fieldNames())
                group.fields.append(
                    {field, QStringLiteral("[%1.\"%2\"]").arg(source->tableName(), field)});
            groups.append(group);
        }
        DesignerFieldGroup values{QStringLiteral("Значения программы"), {}};
        for (const QString &name : namedValues)
            values.fields.append({name, QLatin1Char('[') + name + QLatin1Char(']')});
        groups.append(values);
    }
    DesignerFieldGroup variables{QStringLiteral("Переменные шаблона"), {}};
    for (const TemplateVariable &variable : document.document().variables)
        variables.fields.append(
            {variable.name, QLatin1Char('[') + variable.name + QLatin1Char(']')});
    groups.append(variables);
    return groups;
}

FieldList::FieldList(QWidget *parent)
    : QTreeWidget(parent) {
    setHeaderHidden(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setToolTip(QStringLiteral("Перетащите поле на ценник"));
}

void FieldList::setGroups(const QList<DesignerFieldGroup> &groups) {
    // Drops the earlier entries, so each call shows exactly the groups it is given.
    clear();
    for (const DesignerFieldGroup &group : groups) {
        auto *heading = new QTreeWidgetItem(this, {group.title});
        // Headings are only enabled, so they cannot be selected or dragged.
        heading->setFlags(Qt::ItemIsEnabled);
        QFont bold = heading->font(0);
        bold.setBold(true);
        heading->setFont(0, bold);
        for (const DesignerField &field : group.fields) {
            auto *item = new QTreeWidgetItem(heading, {field.label});
            item->setData(0, kExpressionRole, field.expression);
            item->setData(0, kBarcodeRole, field.barcode);
            item->setToolTip(0, field.expression);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
        }
    }
    expandAll();
}

bool FieldList::fieldOf(const QTreeWidgetItem *item, DesignerField *field) {
    // An entry whose expression is empty also counts as a heading. When false is returned, field
    // is left untouched.
    if (!item || item->data(0, kExpressionRole).toString().isEmpty())
        return false;
    *field = {item->text(0), item->data(0, kExpressionRole).toString(),
              item->data(0, kBarcodeRole).toBool()};
    return true;
}

QTreeWidgetItem *FieldList::findField(const QString &label) const {
    // The recursive search also finds headings with the same label. They are skipped, and the
    // first real entry in tree order wins.
    for (QTreeWidgetItem *item : findItems(label, Qt::MatchExactly | Qt::MatchRecursive)) {
        DesignerField field;
        if (fieldOf(item, &field))
            return item;
    }
    return nullptr;
}

QMimeData *FieldList::dragData(const QTreeWidgetItem *item) {
    DesignerField field;
    if (!fieldOf(item, &field))
        return nullptr;
    auto *data = new QMimeData;
    data->setData(DesignerCanvas::fieldMimeType(), DesignerCanvas::fieldMimeData(field));
    // The plain-text copy lets targets other than the canvas take the expression.
    data->setText(field.expression);
    return data;
}

void FieldList::startDrag(Qt::DropActions) {
    // Only the current entry is dragged, whatever actions are offered. A heading starts no drag.
    QMimeData *data = dragData(currentItem());
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // QDrag owns the MIME data from here, and exec blocks until the drop or the cancel.
    drag->exec(Qt::CopyAction);
}
