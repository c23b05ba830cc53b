#pragma once

#include <QTreeWidget>

#ifndef Q_MOC_RUN
#include "designerdata.h"
#endif

class DesignerDocument;
class QMimeData;

// What a template can print, grouped: the program's fields by their names (or the data
// sources' own field names when the program gives none), the named values, and the template's
// variables last.
QList<DesignerFieldGroup> designerFieldGroups(const DesignerDocument &document,
                                              const QStringList &namedValues);

// The field list beside the canvas: a field dragged onto the tag becomes an object there.
class FieldList : public QTreeWidget {
    Q_OBJECT

public:
    explicit FieldList(QWidget *parent = nullptr);

    void setGroups(const QList<DesignerFieldGroup> &groups);
    // The field an entry stands for; false for a group heading.
    static bool fieldOf(const QTreeWidgetItem *item, DesignerField *field);
    QTreeWidgetItem *findField(const QString &label) const;
    // What dragging the entry carries; null for a heading.
    static QMimeData *dragData(const QTreeWidgetItem *item);

protected:
    void startDrag(Qt::DropActions actions) override;
};
