#pragma once

#include "connectionguard.h"

#include <QList>
#include <QWidget>
#include <array>
#include <functional>

class QAction;
class QToolButton;
class Table;

// A row of record buttons for a table. Every button is an action the caller may also place
// elsewhere; the actions are kept enabled by the table's state:
// all off while the table is closed; First/Prior unless on the first record, Next/Last unless
// on the last; Insert when the table can be modified; Delete when it can and has records; Edit
// when it can and is not being edited; Post/Cancel while editing or inserting; Refresh while
// open. A handler set for a button runs instead of the table operation.
class DbNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh };
    static constexpr int ButtonCount = Refresh + 1;

    // hints: one per button, in the order of Button.
    DbNavigator(Table *table, const QList<Button> &shown, const QStringList &hints,
                QWidget *parent = nullptr);

    QAction *action(Button button) const { return m_actions[size_t(button)]; }
    // nullptr for a button not shown.
    QToolButton *button(Button button) const;
    void setHandler(Button button, std::function<void()> handler);
    void setErrorHandler(std::function<void(const QString &)> handler);
    void updateButtons();

private:
    void run(Button button);
    void runTableOperation(Button button);

    Table *m_table;
    std::array<QAction *, ButtonCount> m_actions{};
    std::array<std::function<void()>, ButtonCount> m_handlers;
    QList<QToolButton *> m_buttons;
    std::function<void(const QString &)> m_errorHandler;
    ConnectionGuard m_tableConnections;
};
