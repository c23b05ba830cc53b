#pragma once

#include "importcards.h"

#include <QDialog>

class Connection;
class Prompter;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class TfmMainVestora;

// "Импорт товаров…": the file's first rows under a drop-down per column naming the card field
// it fills, the options, then what the import will do, and the import itself.
class TfmImportGoods : public QDialog {
    Q_OBJECT
public:
    // The file is read already; mappingsPath is where mappings are remembered per header row.
    TfmImportGoods(Connection *connection, Prompter *prompter, const QString &path,
                   const SheetFile &file, const QString &mappingsPath,
                   const ImportOptions &defaults, QWidget *parent = nullptr);

    // Shown rows of the mapping screen.
    static constexpr int kPreviewRows = 20;

    const ImportMapping &mapping() const { return m_mapping; }
    const ImportSummary &summary() const { return m_summary; }

    // Widgets tests drive.
    QStackedWidget *pages = nullptr;
    QTableWidget *preview = nullptr;
    QList<QComboBox *> fieldBoxes;
    QComboBox *sheetBox = nullptr;
    QComboBox *encodingBox = nullptr;
    QComboBox *separatorBox = nullptr;
    QCheckBox *headerBox = nullptr;
    QCheckBox *updatePricesBox = nullptr;
    QCheckBox *updateOtherBox = nullptr;
    QButtonGroup *copiesGroup = nullptr;
    QPushButton *nextButton = nullptr;
    QLabel *summaryLabel = nullptr;
    QTableWidget *rejectedTable = nullptr;
    QLabel *notesLabel = nullptr;
    QPushButton *backButton = nullptr;
    QPushButton *saveRejectedButton = nullptr;
    QPushButton *importButton = nullptr;

    // The steps the buttons take.
    void showSummary();
    void saveRejected();
    void runImport();

private:
    void reread();
    void fillPreview();
    void readMappingFromBoxes();
    ImportOptions options() const;

    Connection *m_connection;
    Prompter *m_prompter;
    QString m_path;
    SheetFile m_file;
    QString m_mappingsPath;
    ImportOptions m_defaults;
    ImportMapping m_mapping;
    ImportSummary m_summary;
};

// The window's command "Импорт товаров…"; the action is the window's child.
QAction *createImportGoodsAction(TfmMainVestora *window);
// Runs the command: the file dialog, the import dialog, then the journal read again with the
// added and updated cards selected.
void importGoods(TfmMainVestora *window);
