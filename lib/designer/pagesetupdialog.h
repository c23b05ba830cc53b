#pragma once

#include <QDialog>

#ifndef Q_MOC_RUN
#include "reportdocument.h"
#endif

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;

// Paper, orientation, margins and columns of a page (its bands are not touched).
class PageSetupDialog : public QDialog {
    Q_OBJECT

public:
    explicit PageSetupDialog(const ReportPage &page, QWidget *parent = nullptr);

    // The page given, with the settings as they stand in the dialog.
    ReportPage page() const;

    QComboBox *paperBox() const { return m_paper; }
    QDoubleSpinBox *widthBox() const { return m_width; }
    QDoubleSpinBox *heightBox() const { return m_height; }
    QRadioButton *landscapeButton() const { return m_landscape; }
    QSpinBox *columnsBox() const { return m_columns; }

private:
    void paperChosen(int index);
    void sizeEdited();

    ReportPage m_page;
    QComboBox *m_paper;
    QDoubleSpinBox *m_width, *m_height;
    QRadioButton *m_portrait, *m_landscape;
    QDoubleSpinBox *m_left, *m_top, *m_right, *m_bottom;
    QSpinBox *m_columns;
    QDoubleSpinBox *m_gap;
    QComboBox *m_order;
};
