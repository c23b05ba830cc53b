/*
 * Connects seven actions to commands on the editor behind the focus widget, follows every focus
 * change of the application to find that editor, and re-evaluates the enabled states on each focus
 * change and clipboard change. Six commands are dispatched by name through the meta-object to the
 * editor's slot of that name; clear removes only the selection, per editor class. The constructor
 * calls follow once so the states are right before any focus change.
 */
#include "editactions.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

EditActions::EditActions(const Actions &actions, QObject *parent)
    : QObject(parent)
    , m_actions(actions) {
    connect(actions.cut, &QAction::triggered, this, [this] { run("cut"); });
    connect(actions.copy, &QAction::triggered, this, [this] { run("copy"); });
    connect(actions.paste, &QAction::triggered, this, [this] { run("paste"); });
    connect(actions.undo, &QAction::triggered, this, [this] { run("undo"); });
    connect(actions.redo, &QAction::triggered, this, [this] { run("redo"); });
    connect(actions.selectAll, &QAction::triggered, this, [this] { run("selectAll"); });
    connect(actions.clear, &QAction::triggered, this, &EditActions::clear);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget *, QWidget *now) { follow(now); });
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &EditActions::updateActions);
    // Starts from the widget that already has the focus.
    follow(QApplication::focusWidget());
}

QWidget *EditActions::editorOf(QWidget *focus) {
    if (!focus)
        return nullptr;
    if (qobject_cast<QLineEdit *>(focus) || qobject_cast<QPlainTextEdit *>(focus) ||
        qobject_cast<QTextEdit *>(focus))
        return focus;
    // lineEdit() is nullptr for a non-editable combo box, so such a combo gives no editor.
    if (auto *combo = qobject_cast<QComboBox *>(focus))
        return combo->lineEdit();
    // Spin boxes and date-time edits keep their text in a QLineEdit child; findChild returns the
    // first one found.
    if (qobject_cast<QAbstractSpinBox *>(focus))
        return focus->findChild<QLineEdit *>();
    return nullptr;
}

void EditActions::follow(QWidget *focus) {
    m_editor = editorOf(focus);
    updateActions();
}

void EditActions::updateActions() {
    // QPointer becomes null once the editor is destroyed, so a deleted editor counts as none.
    const bool editing = m_editor;
    // Reading readOnly as a property gives the same test for every editor class that declares it.
    const bool writable = editing && !m_editor->property("readOnly").toBool();
    const QMimeData *clip = QGuiApplication::clipboard()->mimeData();
    // A clipboard holding only empty text enables no paste.
    const bool clipText = clip && clip->hasText() && !clip->text().isEmpty();
    m_actions.cut->setEnabled(writable);
    m_actions.copy->setEnabled(editing);
    m_actions.paste->setEnabled(writable && clipText);
    m_actions.undo->setEnabled(writable);
    m_actions.redo->setEnabled(writable);
    m_actions.clear->setEnabled(writable);
    m_actions.selectAll->setEnabled(editing);
}

void EditActions::run(const char *method) {
    // The editors share these slot names.
    if (m_editor)
        QMetaObject::invokeMethod(m_editor, method);
}

void EditActions::clear() {
    if (auto *line = qobject_cast<QLineEdit *>(m_editor)) {
        // QLineEdit::del would delete the character after the cursor when nothing is selected,
        // hence the check.
        if (line->hasSelectedText())
            line->del();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(m_editor)) {
        // removeSelectedText on a cursor without a selection leaves the text unchanged.
        plain->textCursor().removeSelectedText();
    } else if (auto *rich = qobject_cast<QTextEdit *>(m_editor)) {
        rich->textCursor().removeSelectedText();
    }
}
