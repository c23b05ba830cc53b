#pragma once

#include <QDialog>

#ifndef Q_MOC_RUN
#include "reportdocument.h"
#endif

class QLabel;
class QTableWidget;

// The template's variables: a name and the expression it stands for.
class VariablesDialog : public QDialog {
    Q_OBJECT

public:
    explicit VariablesDialog(const QList<TemplateVariable> &variables, QWidget *parent = nullptr);

    QList<TemplateVariable> variables() const;
    QTableWidget *table() const { return m_table; }
    // Why the list cannot be taken (an empty or repeated name, an expression that does not
    // parse), or empty when it can.
    static QString problem(const QList<TemplateVariable> &variables);

public Q_SLOTS:
    void addVariable();
    void removeVariable();
    void accept() override;

private:
    QTableWidget *m_table;
    QLabel *m_problem;
};
