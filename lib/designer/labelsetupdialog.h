#pragma once

#include <QDialog>

#ifndef Q_MOC_RUN
#include "labelsheet.h"
#include "reportdocument.h"
#endif

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

// Label stock of a page: label size, labels across and down, gaps, margins and paper, or a
// preset. A setup whose labels do not fit is refused with the reason.
class LabelSetupDialog : public QDialog {
    Q_OBJECT

public:
    // presetError: why the presets could not be read, shown in the dialog.
    LabelSetupDialog(const ReportPage &page, const QList<LabelPreset> &presets,
                     const QString &presetError = {}, QWidget *parent = nullptr);

    LabelSheet sheet() const;
    void setSheet(const LabelSheet &sheet);
    // The page given, laid out for the stock as it stands in the dialog.
    ReportPage page() const;
    // Why the stock as it stands cannot be accepted, or empty.
    QString problem() const;

    QComboBox *presetBox() const { return m_preset; }
    QLabel *reasonLabel() const { return m_reason; }
    QDoubleSpinBox *labelWidthBox() const { return m_labelWidth; }
    QDoubleSpinBox *labelHeightBox() const { return m_labelHeight; }
    QSpinBox *acrossBox() const { return m_across; }
    QSpinBox *downBox() const { return m_down; }

public Q_SLOTS:
    void accept() override;

private:
    void presetChosen(int index);
    void edited();

    ReportPage m_page;
    QList<LabelPreset> m_presets;
    QComboBox *m_preset;
    QDoubleSpinBox *m_paperWidth, *m_paperHeight;
    QDoubleSpinBox *m_labelWidth, *m_labelHeight;
    QSpinBox *m_across, *m_down;
    QDoubleSpinBox *m_gapX, *m_gapY;
    QDoubleSpinBox *m_left, *m_top;
    QLabel *m_summary;
    QLabel *m_reason;
    bool m_setting = false;
};
