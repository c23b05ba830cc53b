/*
 * Runs the goods import command from file choice to a refreshed journal. importGoods checks the
 * connection, asks for a file, reads it, builds the defaults from settings and opens
 * TfmImportGoods. The dialog's stacked widget holds two pages: the mapping page, where one combo
 * box per column picks the CardField it fills, and the summary page, which showSummary fills from
 * CardImporter::analyse. runImport then runs the import with optional progress and accepts the
 * dialog. m_mapping is the state these steps share: fillPreview pads it and builds the boxes from
 * it, and readMappingFromBoxes writes the boxes back into it before analysis or import.
 */
#include "importdialog.h"

#include "basedata.h"
#include "commands.h"
#include "connection.h"
#include "dataerror.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "prompter.h"
#include "servis.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kTitle = QStringLiteral("Импорт товаров");

// Turns a zero-based column into spreadsheet letters: 0 gives "A", 25 gives "Z", and 26 gives c =
// 27, first 'A' with c = 1, then another 'A', so "AA".
QString columnLetter(int column) {
    QString s;
    // Subtracting one before the remainder and the division is needed because the letters have no
    // zero digit.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        s.prepend(QChar(u'A' + (c - 1) % 26));
    return s;
}

} // namespace

TfmImportGoods::TfmImportGoods(Connection *connection, Prompter *prompter, const QString &path,
                               const SheetFile &file, const QString &mappingsPath,
                               const ImportOptions &defaults, QWidget *parent)
    : QDialog(parent)
    , m_connection(connection)
    , m_prompter(prompter)
    , m_path(path)
    , m_file(file)
    , m_mappingsPath(mappingsPath)
    , m_defaults(defaults) {
    setObjectName(QStringLiteral("TfmImportGoods"));
    setWindowTitle(kTitle + QStringLiteral(" — ") + QFileInfo(path).fileName());
    resize(960, 640);
    pages = new QStackedWidget;
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);

    // The mapping screen.
    auto *mappingPage = new QWidget;
    auto *mappingLayout = new QVBoxLayout(mappingPage);
    auto *source = new QHBoxLayout;
    // CSV files get encoding and separator choosers and other formats a sheet chooser, so only one
    // set of these pointers is ever non-null, which reread relies on.
    if (m_file.format == SheetFile::Format::Csv) {
        encodingBox = new QComboBox;
        encodingBox->setObjectName(QStringLiteral("encodingBox"));
        encodingBox->addItem(QStringLiteral("UTF-8"), int(TextEncoding::Utf8));
        encodingBox->addItem(QStringLiteral("Windows-1251"), int(TextEncoding::Windows1251));
        // Index 1 is Windows-1251 by insertion order; any other detected encoding shows as UTF-8.
        encodingBox->setCurrentIndex(m_file.encoding == TextEncoding::Windows1251 ? 1 : 0);
        separatorBox = new QComboBox;
        separatorBox->setObjectName(QStringLiteral("separatorBox"));
        separatorBox->addItem(QStringLiteral("точка с запятой ;"), QStringLiteral(";"));
        separatorBox->addItem(QStringLiteral("запятая ,"), QStringLiteral(","));
        separatorBox->addItem(QStringLiteral("табуляция"), QStringLiteral("\t"));
        // findData gives -1 for a separator not among the three; max turns that into the first
        // entry, the semicolon.
        separatorBox->setCurrentIndex(
            std::max(0, separatorBox->findData(QString(m_file.separator))));
        source->addWidget(new QLabel(QStringLiteral("Кодировка:")));
        source->addWidget(encodingBox);
        source->addSpacing(12);
        source->addWidget(new QLabel(QStringLiteral("Разделитель:")));
        source->addWidget(separatorBox);
        // activated fires only on a user's choice, not on the setCurrentIndex calls above, so
        // building the dialog does not reread the file.
        connect(encodingBox, &QComboBox::activated, this, &TfmImportGoods::reread);
        connect(separatorBox, &QComboBox::activated, this, &TfmImportGoods::reread);
    } else {
        sheetBox = new QComboBox;
        sheetBox->setObjectName(QStringLiteral("sheetBox"));
        sheetBox->addItems(m_file.sheetNames);
        sheetBox->setCurrentIndex(int(m_file.sheetNames.indexOf(m_file.sheet.name)));
        source->addWidget(new QLabel(QStringLiteral("Лист:")));
        source->addWidget(sheetBox);
        connect(sheetBox, &QComboBox::activated, this, &TfmImportGoods::reread);
    }
    source->addSpacing(12);
    headerBox = new QCheckBox(QStringLiteral("Первая строка — заголовки столбцов"));
    headerBox->setObjectName(QStringLiteral("headerBox"));
    source->addWidget(headerBox);
    source->addStretch();
    mappingLayout->addLayout(source);
    mappingLayout->addWidget(new QLabel(
        QStringLiteral("Выберите над каждым столбцом поле карточки, которое он заполняет:")));
    preview = new QTableWidget;
    preview->setObjectName(QStringLiteral("preview"));
    preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview->setSelectionMode(QAbstractItemView::NoSelection);
    mappingLayout->addWidget(preview, 1);
    // The header row changes both the first shown row and the column names, so the preview is
    // rebuilt after m_mapping is updated.
    connect(headerBox, &QCheckBox::toggled, this, [this](bool on) {
        m_mapping.headerRow = on;
        fillPreview();
    });

    auto *optionsBox = new QGroupBox(QStringLiteral("Существующие карточки"));
    auto *optionsLayout = new QHBoxLayout(optionsBox);
    updatePricesBox = new QCheckBox(QStringLiteral("обновлять цены существующих карточек"));
    updatePricesBox->setObjectName(QStringLiteral("updatePricesBox"));
    updatePricesBox->setChecked(defaults.updatePrices);
    updateOtherBox = new QCheckBox(QStringLiteral("обновлять остальные поля"));
    updateOtherBox->setObjectName(QStringLiteral("updateOtherBox"));
    updateOtherBox->setChecked(defaults.updateOther);
    optionsLayout->addWidget(updatePricesBox);
    optionsLayout->addWidget(updateOtherBox);
    optionsLayout->addSpacing(16);
    optionsLayout->addWidget(new QLabel(QStringLiteral("Число копий:")));
    copiesGroup = new QButtonGroup(this);
    const QList<QPair<QString, ImportOptions::Copies>> copies = {
        {QStringLiteral("из файла"), ImportOptions::Copies::FromFile},
        {QStringLiteral("1"), ImportOptions::Copies::One},
        {QStringLiteral("не менять"), ImportOptions::Copies::Keep}};
    for (const auto &[text, mode] : copies) {
        auto *radio = new QRadioButton(text);
        // Each button's id is its Copies value, so options() can cast checkedId straight back.
        copiesGroup->addButton(radio, int(mode));
        optionsLayout->addWidget(radio);
    }
    copiesGroup->button(int(defaults.copies))->setChecked(true);
    optionsLayout->addStretch();
    mappingLayout->addWidget(optionsBox);

    auto *mappingButtons = new QDialogButtonBox;
    // AcceptRole goes through the button box's accepted signal to showSummary, so Next switches
    // pages instead of closing the dialog.
    nextButton = mappingButtons->addButton(QStringLiteral("Далее >"), QDialogButtonBox::AcceptRole);
    nextButton->setObjectName(QStringLiteral("nextButton"));
    nextButton->setDefault(true);
    mappingButtons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(mappingButtons, &QDialogButtonBox::accepted, this, &TfmImportGoods::showSummary);
    connect(mappingButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    mappingLayout->addWidget(mappingButtons);
    pages->addWidget(mappingPage);

    // The summary screen.
    auto *summaryPage = new QWidget;
    auto *summaryLayout = new QVBoxLayout(summaryPage);
    summaryLabel = new QLabel;
    summaryLabel->setObjectName(QStringLiteral("summaryLabel"));
    QFont big = summaryLabel->font();
    big.setBold(true);
    // Makes the summary line bold and 15% larger than the default font.
    big.setPointSizeF(big.pointSizeF() * 1.15);
    summaryLabel->setFont(big);
    summaryLabel->setWordWrap(true);
    summaryLayout->addWidget(summaryLabel);
    summaryLayout->addWidget(new QLabel(QStringLiteral("Строки, которые не будут загружены:")));
    // Four columns, filled in showSummary from each RejectedRow's row, column, value and reason.
    rejectedTable = new QTableWidget(0, 4);
    rejectedTable->setObjectName(QStringLiteral("rejectedTable"));
    rejectedTable->setHorizontalHeaderLabels({QStringLiteral("Строка"), QStringLiteral("Столбец"),
                                              QStringLiteral("Значение"),
                                              QStringLiteral("Причина")});
    rejectedTable->horizontalHeader()->setStretchLastSection(true);
    rejectedTable->verticalHeader()->hide();
    rejectedTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    summaryLayout->addWidget(rejectedTable, 1);
    notesLabel = new QLabel;
    notesLabel->setObjectName(QStringLiteral("notesLabel"));
    notesLabel->setWordWrap(true);
    // Selectable so the notes can be copied out.
    notesLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    summaryLayout->addWidget(notesLabel);
    auto *summaryButtons = new QHBoxLayout;
    backButton = new QPushButton(QStringLiteral("< Назад"));
    saveRejectedButton = new QPushButton(QStringLiteral("Сохранить отклонённые строки…"));
    saveRejectedButton->setObjectName(QStringLiteral("saveRejectedButton"));
    importButton = new QPushButton(QStringLiteral("Загрузить"));
    importButton->setObjectName(QStringLiteral("importButton"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"));
    summaryButtons->addWidget(backButton);
    summaryButtons->addWidget(saveRejectedButton);
    summaryButtons->addStretch();
    summaryButtons->addWidget(importButton);
    summaryButtons->addWidget(cancel);
    summaryLayout->addLayout(summaryButtons);
    // Back hands the default button back to Next, so Enter again means Next on the mapping page.
    connect(backButton, &QPushButton::clicked, this, [this] {
        importButton->setDefault(false);
        nextButton->setDefault(true);
        pages->setCurrentIndex(0);
    });
    connect(saveRejectedButton, &QPushButton::clicked, this, &TfmImportGoods::saveRejected);
    connect(importButton, &QPushButton::clicked, this, &TfmImportGoods::runImport);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    pages->addWidget(summaryPage);

    // A remembered mapping for this sheet wins; guessMapping is used only when none is found.
    m_mapping =
        MappingMemory(m_mappingsPath).find(m_file.sheet).value_or(guessMapping(m_file.sheet));
    // Runs last because it needs headerBox and preview to exist.
    fillPreview();
}

// Collects options only from the choosers this file type created, rereads the file and rebuilds
// the mapping; on a read error the message is shown and the previous file and mapping stay.
void TfmImportGoods::reread() {
    SheetReadOptions read;
    if (sheetBox)
        read.sheetIndex = sheetBox->currentIndex();
    if (encodingBox)
        read.encoding = TextEncoding(encodingBox->currentData().toInt());
    if (separatorBox)
        read.separator = separatorBox->currentData().toString().at(0);
    try {
        m_file = readSheetFile(m_path, read);
    } catch (const SheetError &e) {
        m_prompter->error(this, e.message(), kTitle);
        return;
    }
    // The new sheet gets a fresh mapping, so choices made in the boxes before rereading are not
    // kept.
    m_mapping =
        MappingMemory(m_mappingsPath).find(m_file.sheet).value_or(guessMapping(m_file.sheet));
    fillPreview();
}

void TfmImportGoods::fillPreview() {
    const Sheet &sheet = m_file.sheet;
    // At least one column, so even an empty sheet gets one field box.
    const int columns = std::max(1, sheet.columnCount());
    // Pads the mapping with Skip up to the sheet's width; it never shrinks, so extra entries from
    // a wider sheet stay.
    while (m_mapping.columns.size() < columns)
        m_mapping.columns.append(CardField::Skip);
    {
        // Blocked so setting the box does not fire the toggled handler, which would call
        // fillPreview again.
        const QSignalBlocker block(headerBox);
        headerBox->setChecked(m_mapping.headerRow);
    }
    const int first = m_mapping.headerRow ? 1 : 0;
    // With 50 rows and a header row this is min(20, 49) = 20 shown rows; with one row and a header
    // it is 0.
    const int rows = std::min<int>(kPreviewRows, std::max(0, int(sheet.rows.size()) - first));
    preview->clear();
    preview->setColumnCount(columns);
    // One extra row on top holds the field boxes.
    preview->setRowCount(rows + 1);
    QStringList labels;
    for (int c = 0; c < columns; ++c)
        labels.append(CardImporter::columnName(sheet, m_mapping, c));
    preview->setHorizontalHeaderLabels(labels);
    // The box row gets an empty label, the rest 1-based sheet row numbers, so with a header the
    // first data row is numbered 2.
    QStringList numbers = {QString()};
    for (int r = 0; r < rows; ++r)
        numbers.append(QString::number(first + r + 1));
    preview->setVerticalHeaderLabels(numbers);
    fieldBoxes.clear();
    const QList<CardField> fields = allCardFields();
    for (int c = 0; c < columns; ++c) {
        auto *box = new QComboBox;
        // Names follow the column letters, e.g. fieldBoxA, fieldBoxB.
        box->setObjectName(QStringLiteral("fieldBox%1").arg(columnLetter(c)));
        // Narrow columns stay narrow; the list opens as wide as its texts.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(9);
        for (CardField f : fields)
            box->addItem(cardFieldTitle(f), int(f));
        box->setCurrentIndex(int(fields.indexOf(m_mapping.field(c))));
        // Connected after the initial index is set, so filling the boxes does not write back into
        // the mapping.
        connect(box, &QComboBox::currentIndexChanged, this, [this] { readMappingFromBoxes(); });
        preview->setCellWidget(0, c, box);
        fieldBoxes.append(box);
    }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            // Data rows start after the header row when there is one.
            const SheetCell cell = sheet.cell(first + r, c);
            auto *item = new QTableWidgetItem(cell.displayText());
            if (cell.kind == SheetCell::Kind::Number)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (cell.kind == SheetCell::Kind::Error)
                item->setForeground(Qt::red);
            preview->setItem(r + 1, c, item);
        }
    preview->resizeColumnsToContents();
    for (int c = 0; c < columns; ++c)
        preview->setColumnWidth(
            c, std::clamp(preview->columnWidth(c), fieldBoxes[c]->sizeHint().width(), 320));
    // The box row is sized to the first box plus 4 pixels, or 24 when there is no box.
    preview->setRowHeight(0, fieldBoxes.value(0) ? fieldBoxes[0]->sizeHint().height() + 4 : 24);
}

void TfmImportGoods::readMappingFromBoxes() {
    // Boxes map one-to-one onto mapping columns; fillPreview padded the mapping to at least as
    // many entries as there are boxes.
    for (int c = 0; c < fieldBoxes.size(); ++c)
        m_mapping.columns[c] = CardField(fieldBoxes[c]->currentData().toInt());
}

ImportOptions TfmImportGoods::options() const {
    // Starts from the defaults so the default group and unit, which the dialog does not show,
    // carry through.
    ImportOptions o = m_defaults;
    o.updatePrices = updatePricesBox->isChecked();
    o.updateOther = updateOtherBox->isChecked();
    o.copies = ImportOptions::Copies(copiesGroup->checkedId());
    return o;
}

void TfmImportGoods::showSummary() {
    // The boxes are read once more so the analysis uses exactly what they show.
    readMappingFromBoxes();
    try {
        TSaveCursor cursor;
        // Analysis errors keep the dialog on the mapping page: import errors go to an error box
        // with the dialog title, data errors to the prompter's error box.
        m_summary = CardImporter(m_connection, m_file.sheet, m_mapping, options()).analyse();
    } catch (const ImportError &e) {
        m_prompter->error(this, e.message(), kTitle);
        return;
    } catch (const DataError &e) {
        m_prompter->errorBox(this, e.message());
        return;
    }
    QString text = m_summary.text();
    // The summary text is capitalised and given a full stop so it reads as a sentence on its own.
    text[0] = text[0].toUpper();
    summaryLabel->setText(text + u'.');
    rejectedTable->setRowCount(int(m_summary.rejected.size()));
    for (int i = 0; i < m_summary.rejected.size(); ++i) {
        const RejectedRow &r = m_summary.rejected[i];
        const QStringList cells = {QString::number(r.row), r.column, r.value, r.reason};
        for (int c = 0; c < 4; ++c)
            rejectedTable->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    rejectedTable->resizeColumnsToContents();
    QStringList notes;
    // References the import would add are listed first, then each warning with its row and column.
    if (!m_summary.newReferences.isEmpty())
        notes.append(QStringLiteral("В справочники будет добавлено: ") +
                     m_summary.newReferencesText() + u'.');
    for (const ImportWarning &w : m_summary.warnings)
        notes.append(QStringLiteral("Строка %1, «%2»: %3").arg(w.row).arg(w.column, w.text));
    notesLabel->setText(notes.join(u'\n'));
    notesLabel->setVisible(!notes.isEmpty());
    saveRejectedButton->setEnabled(!m_summary.rejected.isEmpty());
    // Loading is offered only when the analysis will add or update at least one card.
    importButton->setEnabled(m_summary.added + m_summary.updated > 0);
    nextButton->setDefault(false);
    // Moves the default button so Enter on the summary page means Load.
    importButton->setDefault(true);
    pages->setCurrentIndex(1);
}

void TfmImportGoods::saveRejected() {
    const QFileInfo info(m_path);
    // Suggests a name beside the source file, e.g. goods.xlsx gives "goods — отклонённые.csv" in
    // the same folder; an empty answer means the user cancelled.
    const QString path =
        m_prompter->saveFileName(this, QStringLiteral("Сохранить отклонённые строки"),
                                 QStringLiteral("CSV (*.csv)"), QStringLiteral("csv"),
                                 info.absolutePath() + u'/' + info.completeBaseName() +
                                     QStringLiteral(" — отклонённые.csv"));
    if (path.isEmpty())
        return;
    if (!CardImporter::saveRejected(path, m_file.sheet, m_mapping, m_summary))
        m_prompter->error(this, QStringLiteral("Файл «%1» не записан.").arg(path), kTitle);
}

void TfmImportGoods::runImport() {
    // Mappings are remembered only with a header row, since they are kept per header row; this
    // happens before the run, so it holds even if the import then fails.
    if (m_mapping.headerRow)
        MappingMemory(m_mappingsPath).remember(m_file.sheet, m_mapping);
    const int rows = int(m_file.sheet.rows.size());
    std::unique_ptr<QProgressDialog> progress;
    // Only files with more than kImportProgressRows rows get a progress dialog; its maximum of
    // twice the rows is replaced by the total the importer reports.
    if (rows > kImportProgressRows) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("Загрузка товаров…"),
                                                     QStringLiteral("Отмена"), 0, 2 * rows, this);
        progress->setObjectName(QStringLiteral("importProgress"));
        progress->setWindowTitle(kTitle);
        progress->setWindowModality(Qt::WindowModal);
        // A zero minimum duration shows the dialog at once instead of after Qt's delay.
        progress->setMinimumDuration(0);
        progress->setValue(0);
    }
    try {
        TSaveCursor cursor;
        m_summary = CardImporter(m_connection, m_file.sheet, m_mapping, options())
                        .run([&](int done, int total) {
                            if (!progress)
                                return true;
                            progress->setMaximum(total);
                            progress->setValue(done);
                            QApplication::processEvents();
                            return !progress->wasCanceled();
                        });
    } catch (const ImportError &e) {
        m_prompter->error(this, e.message(), kTitle);
        return;
    } catch (const DataError &e) {
        m_prompter->errorBox(this, e.message());
        return;
    }
    // Closes the progress dialog before the result is shown.
    progress.reset();
    // A cancelled run leaves the dialog open with the summary text and is not accepted, so
    // importGoods skips the refresh.
    if (m_summary.cancelled) {
        summaryLabel->setText(m_summary.text());
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------------------------

QAction *createImportGoodsAction(TfmMainVestora *window) {
    // Uses the theme's import icon, falling back to a standard style icon when the theme has none.
    auto *action = new QAction(
        QIcon::fromTheme(QStringLiteral("document-import"),
                         QApplication::style()->standardIcon(QStyle::SP_FileDialogNewFolder)),
        QStringLiteral("Импорт товаров…"), window);
    action->setObjectName(QStringLiteral("aImportGoods"));
    action->setToolTip(QStringLiteral("Загрузить карточки товаров из файла CSV, Excel или "
                                      "LibreOffice"));
    // Any data error or standard exception from the command ends in an error box instead of
    // escaping the event loop.
    QObject::connect(action, &QAction::triggered, window, [window] {
        try {
            importGoods(window);
        } catch (const DataError &e) {
            window->prompter()->errorBox(window, e.message());
        } catch (const std::exception &e) {
            window->prompter()->errorBox(window, QString::fromUtf8(e.what()));
        }
    });
    return action;
}

void importGoods(TfmMainVestora *window) {
    Prompter *prompter = window->prompter();
    BaseData *data = window->data();
    // Nothing is asked while no base is connected.
    if (!data->ADOConnection->isConnected()) {
        prompter->error(window, QStringLiteral("База не открыта."), kTitle);
        return;
    }
    // The last chosen file gives the dialog's starting folder and name.
    const QString lastFile = window->ReadString(QStringLiteral("IMPORT FILE"), QString());
    const QString path = prompter->openFileName(
        window, kTitle, QStringLiteral("Таблицы (*.csv *.txt *.xlsx *.ods);;Все файлы (*)"),
        QFileInfo(lastFile).absolutePath(), QFileInfo(lastFile).fileName());
    if (path.isEmpty())
        return;
    // Remembered before reading, so even a file that fails to read is offered next time.
    window->WriteString(QStringLiteral("IMPORT FILE"), path);
    SheetFile file;
    try {
        TSaveCursor cursor;
        file = readSheetFile(path);
    } catch (const SheetError &e) {
        prompter->error(window, e.message(), kTitle);
        return;
    }
    ImportOptions defaults;
    // The group and unit for new cards come from settings, with built-in fallbacks.
    defaults.defaultGroup =
        window->ReadString(QStringLiteral("DEFAULT GROUP"), QStringLiteral("Группа"));
    defaults.defaultUnit =
        window->ReadString(QStringLiteral("DEFAULT UNIT"), QStringLiteral("шт."));
    const QString mappings =
        QFileInfo(window->settingsPath()).absolutePath() + QStringLiteral("/ImportMappings.json");
    TfmImportGoods dialog(data->ADOConnection, prompter, path, file, mappings, defaults, window);
    // Nothing is refreshed unless the dialog was accepted and the import reports it wrote data.
    if (prompter->exec(&dialog) != QDialog::Accepted || !dialog.summary().written)
        return;

    // The journal and the lists read again; the imported cards selected for a print run.
    TSaveCursor cursor;
    // The reference lists are refreshed only if open, as the import may have added entries to
    // them.
    for (Table *list :
         {data->tblCountry, data->tblContragent, data->tblMark, data->tblMaterial, data->tblRazmer})
        if (list->isOpen())
            list->refresh();
    // Closing and reopening rereads the journal so the imported cards appear.
    data->tblCard->close();
    data->tblCard->open();
    window->RefreshGroupList();
    // Both added and updated cards are selected.
    QList<Table::Bookmark> cards = dialog.summary().addedIds;
    cards += dialog.summary().updatedIds;
    if (cards.isEmpty())
        return;
    JournalGrid *grid = window->journalGrid();
    QAction *multiSelect = window->actions().dxMultiSelect;
    // Multi-select is switched on through its action so everything connected to that action runs
    // too.
    if (!multiSelect->isChecked())
        multiSelect->trigger();
    // The current record moves to the smallest bookmark before all the cards are selected.
    data->tblCard->gotoBookmark(*std::min_element(cards.begin(), cards.end()));
    grid->selectBookmarks(cards);
}
