// The five reference lists: their tabs, the defaults of new entries, the question before a
// deletion.
#include "basedata.h"
#include "dbnavigator.h"
#include "mainwindow.h"
#include "prompter.h"
#include "refgrid.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// One hint list shared by the navigator of every tab.
const QStringList kNavigatorHints = {
    "К началу", "В конец",       "Next record", "Last record",        "Добавить",
    "Удалить",  "Редактировать", "Сохранить",   "Отменить изменения", "Обновить"};

} // namespace

void TfmMainVestora::createReferenceTabs() {
    // One row per tab: caption, table, grid columns with the name field first, the text of a new
    // entry's name, and the handler asked before a deletion.
    struct List {
        const char *tab;
        Table *table;
        QList<GridColumn> columns;
        QString defaultName;
        bool (TfmMainVestora::*beforeDelete)(Table &);
    };
    const QList<List> lists = {
        {"Контрагенты",
         m_data->tblContragent,
         {GridColumn("Contragent_Name", 238), GridColumn("UAdres", 319)},
         "Новый контрагент",
         &TfmMainVestora::tblContragentBeforeDelete},
        {"Торговые марки",
         m_data->tblMark,
         {GridColumn("Mark_Name", 489)},
         "Торговая марка",
         &TfmMainVestora::tblMarkBeforeDelete},
        {"Страны",
         m_data->tblCountry,
         {GridColumn("Country_Name", 489)},
         "Страна",
         &TfmMainVestora::tblCountryBeforeDelete},
        {"Размеры",
         m_data->tblRazmer,
         {GridColumn("Razmer_Name", 489)},
         "Новый размер",
         &TfmMainVestora::tblMarkBeforeDelete},
        {"Материал",
         m_data->tblMaterial,
         {GridColumn("Material_Name", 489)},
         "Новый материал",
         &TfmMainVestora::tblMarkBeforeDelete},
    };
    // n numbers the tabs from 1 for the object names below: the third list gets DBNavigator3,
    // cxGrid3 and page cxTabSheet6.
    int n = 0;
    for (const List &list : lists) {
        ++n;
        Table *table = list.table;
        // The first column's field is filled in a new record, e.g. Contragent_Name with "Новый
        // контрагент".
        const QString nameField = list.columns.constFirst().fieldName;
        const QString defaultName = list.defaultName;
        // table and both strings are captured by value because the loop's list entry is gone once
        // the loop ends.
        table->onNewRecord = [table, nameField, defaultName](Table &) {
            table->fieldByName(nameField)->setAsString(defaultName);
        };
        // Sizes and materials reuse tblMarkBeforeDelete; every handler calls
        // confirmReferenceDelete, so all lists ask the same question.
        table->beforeDelete = [this, handler = list.beforeDelete](Table &t) {
            return (this->*handler)(t);
        };

        auto *page = new QWidget;
        page->setObjectName(QString("cxTabSheet%1").arg(n + 3));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *navigator =
            new DbNavigator(table,
                            {DbNavigator::Insert, DbNavigator::Delete, DbNavigator::Edit,
                             DbNavigator::Post, DbNavigator::Cancel},
                            kNavigatorHints);
        navigator->setObjectName(QString("DBNavigator%1").arg(n));
        // Navigator and grid errors end in the default error box, which shows nothing for an empty
        // message.
        navigator->setErrorHandler([this](const QString &m) { m_prompter->errorBox(this, m); });
        auto *grid = new RefGrid(table, list.columns);
        grid->setObjectName(QString("cxGrid%1").arg(n));
        grid->setErrorHandler([this](const QString &m) { m_prompter->errorBox(this, m); });
        layout->addWidget(navigator);
        // Stretch 1 gives the grid all the height the navigator leaves.
        layout->addWidget(grid, 1);
        cxPageControl2->addTab(page, QString::fromUtf8(list.tab));
    }
}

// Works on the table's current record; the first field in table order whose name ends in "_Name"
// is taken.
bool TfmMainVestora::confirmReferenceDelete(Table &table) {
    // The question names the entry: the list's name field is the one ending in "_Name".
    QString name;
    // With no such field the name stays empty and the question reads Удалить «»?
    for (const Field *field : table.fields()) {
        if (field->name().endsWith("_Name")) {
            name = field->asString();
            break;
        }
    }
    // defaultNo is true, so Enter answers No; only an explicit Yes returns true.
    return m_prompter->question(this, "Удалить «" + name + "»?", "Предупреждение",
                                Prompter::Icon::Exclamation, true);
}

bool TfmMainVestora::tblContragentBeforeDelete(Table &table) {
    return confirmReferenceDelete(table);
}

bool TfmMainVestora::tblCountryBeforeDelete(Table &table) {
    return confirmReferenceDelete(table);
}

bool TfmMainVestora::tblMarkBeforeDelete(Table &table) {
    return confirmReferenceDelete(table);
}
