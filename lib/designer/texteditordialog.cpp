/*
 * Builds the text editing dialog: a plain text editor beside a tree whose headings are the field
 * groups. Each entry under a heading carries its expression in a custom data role. The insert
 * button and a double click both go through `insertItem`, which reads that role through
 * `insertion` and types the expression at the editor's cursor. Headings carry no such data, so
 * nothing is inserted for them. OK and Cancel close the dialog, and `text()` reads back the
 * editor's content.
 */
#include "texteditordialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Only entries set this role; headings leave it empty, and that is how `insertion` tells the two
// apart.
constexpr int kInsertionRole = Qt::UserRole + 1;

QTreeWidgetItem *heading(QTreeWidget *tree, const QString &title) {
    // Passing the tree as parent makes the heading a top-level item.
    auto *item = new QTreeWidgetItem(tree, {title});
    item->setExpanded(true);
    return item;
}

void addEntry(QTreeWidgetItem *parent, const QString &title, const QString &insertion) {
    auto *item = new QTreeWidgetItem(parent, {title});
    item->setData(0, kInsertionRole, insertion);
    // The tooltip shows the expression that will be inserted, since the tree shows only the label.
    item->setToolTip(0, insertion);
}

} // namespace

TextEditorDialog::TextEditorDialog(const QString &text, const QList<DesignerFieldGroup> &groups,
                                   QWidget *parent)
    : QDialog(parent)
    , m_editor(new QPlainTextEdit(text))
    , m_names(new QTreeWidget) {
    setWindowTitle(QStringLiteral("Текст объекта"));
    m_names->setHeaderHidden(true);
    for (const DesignerFieldGroup &group : groups) {
        QTreeWidgetItem *parent = heading(m_names, group.title);
        for (const DesignerField &field : group.fields)
            addEntry(parent, field.label, field.expression);
    }
    m_names->expandAll();

    auto *insertButton = new QPushButton(QStringLiteral("Вставить"));
    // currentItem is null when nothing is selected; insertItem then does nothing, because
    // insertion returns an empty string.
    connect(insertButton, &QPushButton::clicked, this,
            [this] { insertItem(m_names->currentItem()); });
    connect(m_names, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { insertItem(item); });

    auto *side = new QWidget;
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(m_names);
    sideLayout->addWidget(insertButton);
    auto *splitter = new QSplitter;
    splitter->addWidget(m_editor);
    splitter->addWidget(side);
    // Stretch factors of 3 and 2 give the editor three fifths of any extra width.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(splitter);
    layout->addWidget(buttons);
    resize(720, 400);
    // Focus goes to the editor, so typing starts in the text.
    m_editor->setFocus();
}

QString TextEditorDialog::text() const {
    return m_editor->toPlainText();
}

QString TextEditorDialog::insertion(const QTreeWidgetItem *item) {
    // A null item or a heading yields an empty string, because an unset role converts to an empty
    // QString.
    return item ? item->data(0, kInsertionRole).toString() : QString();
}

void TextEditorDialog::insertItem(const QTreeWidgetItem *item) {
    const QString text = insertion(item);
    // An empty insertion, from a heading or an entry with an empty expression, changes nothing.
    if (text.isEmpty())
        return;
    m_editor->insertPlainText(text);
    // Focus returns to the editor, because clicking the button took it away.
    m_editor->setFocus();
}
