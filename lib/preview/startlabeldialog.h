#pragma once

#include <QDialog>

class QLabel;
class QSpinBox;

// "Начать с этикетки №": where on a partly used sheet of labels the print starts. A label
// beyond the sheet is refused with the reason.
class StartLabelDialog : public QDialog {
    Q_OBJECT

public:
    StartLabelDialog(int start, int perSheet, QWidget *parent = nullptr);

    int start() const;
    QSpinBox *startBox() const { return m_start; }
    QLabel *reasonLabel() const { return m_reason; }
    // Why the label cannot start a sheet of perSheet labels, or empty.
    static QString problem(int start, int perSheet);

public Q_SLOTS:
    void accept() override;

private:
    QSpinBox *m_start;
    QLabel *m_reason;
    int m_perSheet;
};
