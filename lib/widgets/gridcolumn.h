#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>

// One column of a data grid, as the caller lays it out.
struct GridColumn {
    enum Editor { Text, PickList, FixedPickList, Money, Spin, Date };
    enum Footer { NoFooter, Count, Sum };

    GridColumn(const QString &fieldName, int width, Editor editor = Text)
        : fieldName(fieldName)
        , width(width)
        , editor(editor) {}

    QString fieldName;
    int width;
    Editor editor;
    // PickList: asked for the suggestions each time the editor opens.
    std::function<QStringList()> pickListProvider;
    // FixedPickList: the suggestions.
    QStringList pickList;
    // Invalid: the view's own base colour.
    QColor background;
    // Place of this column among the initial sort keys (all ascending); -1: not a key.
    int sortIndex = -1;
    Footer footer = NoFooter;
};
