/*
 * Builds one QAction per Button in enum order, adds tool buttons only for the requested ones, and
 * recomputes every action's enabled state when the table reports a change of state, position or
 * rows. Triggering an action goes through run, which calls the caller's handler for that button if
 * one is set and the matching Table operation otherwise. run turns a DataError into a message for
 * the error handler, or a warning when none is set, and then refreshes the buttons. The looks
 * table is indexed by the button's value, so it must stay in Button order.
 */
#include "dbnavigator.h"

#include "dataerror.h"
#include "table.h"
#include "themeicon.h"

#include <QAction>
#include <QDebug>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace {
// The theme icon names and optional style pixmap handed to themeIcon for one button.
struct Look {
    QStringList themeIcons;
    std::optional<QStyle::StandardPixmap> fallback;
};

// One entry per Button, in enum order; the function-local static is built once, on first use.
const std::array<Look, DbNavigator::ButtonCount> &looks() {
    static const std::array<Look, DbNavigator::ButtonCount> table = {{
        {{"go-first"}, QStyle::SP_MediaSkipBackward},
        {{"go-previous"}, QStyle::SP_MediaSeekBackward},
        {{"go-next"}, QStyle::SP_MediaSeekForward},
        {{"go-last"}, QStyle::SP_MediaSkipForward},
        {{"list-add"}, std::nullopt},
        {{"list-remove", "edit-delete"}, QStyle::SP_TrashIcon},
        {{"document-edit", "accessories-text-editor"}, std::nullopt},
        {{"document-save"}, QStyle::SP_DialogSaveButton},
        {{"document-revert", "edit-undo"}, QStyle::SP_DialogCancelButton},
        {{"view-refresh"}, QStyle::SP_BrowserReload},
    }};
    return table;
}
} // namespace

DbNavigator::DbNavigator(Table *table, const QList<Button> &shown, const QStringList &hints,
                         QWidget *parent)
    : QWidget(parent)
    , m_table(table) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int b = 0; b < ButtonCount; ++b) {
        // Every button gets an action, shown or not, so action() never returns nullptr for a valid
        // Button.
        const Look &look = looks()[size_t(b)];
        auto *action = new QAction(this);
        // Looked up when drawn: only the shown buttons' icons are ever loaded.
        action->setIcon(themeIcon(look.themeIcons, look.fallback));
        // QStringList::value gives an empty string past the end, so a short hints list leaves the
        // later buttons without text instead of failing.
        action->setText(hints.value(b));
        action->setToolTip(hints.value(b));
        // b is captured by value, so each action runs its own button.
        connect(action, &QAction::triggered, this, [this, b] { run(Button(b)); });
        m_actions[size_t(b)] = action;
    }
    // The order of shown sets the layout order. A button listed twice gets two tool buttons on the
    // same action, and button() returns the first.
    for (const Button b : shown) {
        auto *tool = new QToolButton(this);
        tool->setDefaultAction(action(b));
        tool->setAutoRaise(true);
        // NoFocus leaves the focus in the grid or editor when a button is clicked.
        tool->setFocusPolicy(Qt::NoFocus);
        tool->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        layout->addWidget(tool);
        m_buttons.append(tool);
    }
    const auto update = [this] { updateButtons(); };
    // Any of these five table signals re-runs updateButtons.
    m_tableConnections << connect(table, &Table::stateChanged, this, update)
                       << connect(table, &Table::currentChanged, this, update)
                       << connect(table, &Table::rowsReset, this, update)
                       << connect(table, &Table::rowInserted, this, update)
                       << connect(table, &Table::rowRemoved, this, update);
    updateButtons();
}

QToolButton *DbNavigator::button(Button button) const {
    // Linear search by default action; a button not in shown matches none and nullptr is returned.
    for (QToolButton *tool : m_buttons)
        if (tool->defaultAction() == action(button))
            return tool;
    return nullptr;
}

void DbNavigator::setHandler(Button button, std::function<void()> handler) {
    // An empty function clears the handler, and run falls back to the table operation.
    m_handlers[size_t(button)] = std::move(handler);
}

void DbNavigator::setErrorHandler(std::function<void(const QString &)> handler) {
    m_errorHandler = std::move(handler);
}

void DbNavigator::updateButtons() {
    const bool open = m_table->isOpen();
    // Edit and Insert both count as editing, so Post and Cancel work for a new record too.
    const bool editing = m_table->state() == Table::Edit || m_table->state() == Table::Insert;
    const bool canModify = open && m_table->canModify();
    const int row = m_table->recNo();
    const int last = m_table->recordCount() - 1;
    // Example with recordCount 5: recNo 0 gives notFirst false, recNo 4 gives last 4 and notLast
    // false. A recNo of -1 turns both off.
    const bool notFirst = open && !m_table->isEmpty() && row > 0;
    const bool notLast = open && row >= 0 && row < last;
    // The order must match the Button enum, since each entry enables the action of the same index.
    const std::array<bool, ButtonCount> enabled = {notFirst,
                                                   notFirst,
                                                   notLast,
                                                   notLast,
                                                   canModify,
                                                   canModify && !m_table->isEmpty(),
                                                   canModify && !editing,
                                                   open && editing,
                                                   open && editing,
                                                   open};
    for (int b = 0; b < ButtonCount; ++b)
        m_actions[size_t(b)]->setEnabled(enabled[size_t(b)]);
}

void DbNavigator::run(Button button) {
    try {
        // A set handler replaces the table operation completely.
        if (m_handlers[size_t(button)])
            m_handlers[size_t(button)]();
        else
            runTableOperation(button);
    } catch (const DataError &error) {
        if (m_errorHandler)
            m_errorHandler(error.message());
        else
            qWarning().noquote() << error.message();
    }
    // Runs after a failure too, and after handlers that change nothing the table signals, so the
    // buttons always match the table afterwards.
    updateButtons();
}

void DbNavigator::runTableOperation(Button button) {
    switch (button) {
    case First:
        m_table->first();
        break;
    case Prior:
        m_table->prior();
        break;
    case Next:
        m_table->next();
        break;
    case Last:
        m_table->last();
        break;
    case Insert:
        m_table->append();
        break;
    case Delete:
        m_table->remove(); // a declined deletion is silent
        break;
    case Edit:
        m_table->edit();
        break;
    case Post:
        m_table->post();
        break;
    case Cancel:
        m_table->cancel();
        break;
    case Refresh:
        m_table->refresh();
        break;
    }
}
