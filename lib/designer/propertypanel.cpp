/*
 * Builds the side panel that edits the selected objects and, when nothing is selected, the current
 * band of a DesignerDocument. Each object editor is kept in m_editors under its ObjectProperty.
 * refresh reads the first selected object through objectProperty, hides the rows it lacks and
 * fills in the values; user edits pass through commit to the document's setProperty along with the
 * whole selection. m_refreshing is held true during refresh so that the signals raised by filling
 * editors are not committed back as edits. The band box works alike through commitBand, and for a
 * barcode the sample value is checked against its symbology on each refresh.
 */
#include "propertypanel.h"

#include "barcode.h"
#include "designerdocument.h"
#include "designerprompts.h"
#include "report.h"
#include "sampleview.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A colour swatch with a menu: choose a colour, or none where none is allowed.
class ColorButton : public QToolButton {
public:
    // chosen receives the picked colour, or an invalid QColor for "none", which is offered only
    // when canBeNone; the swatch itself is left unchanged until setColor is called.
    ColorButton(bool canBeNone, DesignerPrompts *prompts, std::function<void(QColor)> chosen) {
        setPopupMode(QToolButton::InstantPopup);
        auto *menu = new QMenu(this);
        menu->addAction(QStringLiteral("Выбрать цвет…"), this, [this, prompts, chosen] {
            // The dialog opens on the current colour, or on black when there is none.
            QColorDialog dialog(m_color.isValid() ? m_color : QColor(Qt::black), this);
            // Only an accepted dialog passes its colour on; a cancelled one changes nothing.
            if (prompts->exec(&dialog) == QDialog::Accepted)
                chosen(dialog.selectedColor());
        });
        if (canBeNone)
            menu->addAction(QStringLiteral("Без цвета"), this, [chosen] { chosen(QColor()); });
        setMenu(menu);
    }
    // An invalid colour shows a transparent swatch and the word "нет"; a valid one shows its name,
    // such as "#ff0000".
    void setColor(const QColor &color) {
        m_color = color;
        QPixmap swatch(24, 14);
        swatch.fill(color.isValid() ? color : QColor(Qt::transparent));
        setIcon(QIcon(swatch));
        setText(color.isValid() ? color.name() : QStringLiteral("нет"));
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }

private:
    QColor m_color;
};

} // namespace

// Rows are added in the order they are shown, and each editor is keyed by its property so that
// refresh can find it.
PropertyPanel::PropertyPanel(DesignerDocument *document, DesignerPrompts *prompts, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
    , m_prompts(prompts)
    , m_objectBox(new QGroupBox(QStringLiteral("Объект")))
    , m_form(new QFormLayout(m_objectBox)) {
    using P = ObjectProperty;
    m_name = new QLineEdit;
    connect(m_name, &QLineEdit::editingFinished, this, &PropertyPanel::commitName);
    m_form->addRow(QStringLiteral("Имя:"), m_name);
    // X and Y may go negative (see addDouble); sizes start at 0.
    addDouble(P::X, QStringLiteral("Слева:"), 2000, QStringLiteral(" мм"));
    addDouble(P::Y, QStringLiteral("Сверху:"), 2000, QStringLiteral(" мм"));
    addDouble(P::Width, QStringLiteral("Ширина:"), 2000, QStringLiteral(" мм"));
    addDouble(P::Height, QStringLiteral("Высота:"), 2000, QStringLiteral(" мм"));

    auto *text = new QLineEdit;
    // editingFinished commits on Enter or loss of focus, not on each keystroke.
    connect(text, &QLineEdit::editingFinished, this,
            [this, text] { commit(ObjectProperty::Text, text->text()); });
    auto *more = new QPushButton(QStringLiteral("…"));
    more->setToolTip(QStringLiteral("Редактор текста"));
    more->setFixedWidth(28);
    // The button only emits editTextRequested; it changes nothing itself.
    connect(more, &QPushButton::clicked, this, &PropertyPanel::editTextRequested);
    auto *textRow = new QWidget;
    auto *textLayout = new QHBoxLayout(textRow);
    textLayout->setContentsMargins(0, 0, 0, 0);
    textLayout->addWidget(text);
    textLayout->addWidget(more);
    // The editor registered for Text is the line edit, but the form row holds textRow, so refresh
    // hides this row through the editor's parent widget.
    m_editors.insert(P::Text, text);
    m_form->addRow(QStringLiteral("Текст:"), textRow);

    // Only the families this computer has: a name it lacks prints in another font.
    auto *font = new QComboBox;
    font->setObjectName(QStringLiteral("fontBox"));
    font->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    font->setMinimumContentsLength(12);
    // Each item's data is the family name: commit sends it and showFont looks it up.
    for (const QString &family : QFontDatabase::families()) {
        if (!QFontDatabase::isPrivateFamily(family))
            font->addItem(family, family);
    }
    connect(font, &QComboBox::activated, this,
            [this, font](int index) { commit(ObjectProperty::FontFamily, font->itemData(index)); });
    addRow(P::FontFamily, QStringLiteral("Шрифт:"), font);
    addDouble(P::FontSize, QStringLiteral("Размер:"), 400, QStringLiteral(" пт"));
    addBool(P::ShrinkToFit, QStringLiteral("Уменьшать, чтобы поместился"));
    addDouble(P::MinShrinkSize, QStringLiteral("Не мельче:"), 500, QStringLiteral(" пт"));
    auto *format = new QComboBox;
    format->setEditable(true);
    format->setInsertPolicy(QComboBox::NoInsert);
    format->setToolTip(QStringLiteral("Формат чисел и дат в скобках текста: «#,##0.00», "
                                      "«#dd.MM.yyyy»; пусто — без формата"));
    // The code is both the item's text and its data; the example is shown only as the item's
    // tooltip, and the empty code clears the format.
    const QList<std::pair<QString, QString>> formats = {
        {QString(), QStringLiteral("без формата")},
        {QStringLiteral("#,##0"), QStringLiteral("1 234")},
        {QStringLiteral("#,##0.00"), QStringLiteral("1 234,50")},
        {QStringLiteral("#0.00"), QStringLiteral("1234,50")},
        {QStringLiteral("#00"), QStringLiteral("05")},
        {QStringLiteral("#dd.MM.yyyy"), QStringLiteral("31.12.2026")},
        {QStringLiteral("#dd.MM.yy"), QStringLiteral("31.12.26")}};
    for (const auto &[code, example] : formats) {
        format->addItem(code, code);
        format->setItemData(format->count() - 1, example, Qt::ToolTipRole);
    }
    // Picking from the list commits the item's data; typing commits the edited text once editing
    // finishes. Both pass through the setter's checks for a leading '#' and no ']'.
    connect(format, &QComboBox::activated, this, [this, format](int index) {
        commit(ObjectProperty::DisplayFormat, format->itemData(index));
    });
    connect(format->lineEdit(), &QLineEdit::editingFinished, this,
            [this, format] { commit(ObjectProperty::DisplayFormat, format->currentText()); });
    addRow(P::DisplayFormat, QStringLiteral("Формат:"), format);
    addBool(P::Bold, QStringLiteral("Полужирный"));
    addBool(P::Italic, QStringLiteral("Курсив"));
    addBool(P::Underline, QStringLiteral("Подчёркнутый"));
    addBool(P::StrikeOut, QStringLiteral("Зачёркнутый"));
    addColor(P::TextColor, QStringLiteral("Цвет текста:"), false);
    addChoice(P::HAlign, QStringLiteral("По горизонтали:"),
              {QStringLiteral("Влево"), QStringLiteral("По центру"), QStringLiteral("Вправо")});
    addChoice(P::VAlign, QStringLiteral("По вертикали:"),
              {QStringLiteral("Вверх"), QStringLiteral("По центру"), QStringLiteral("Вниз")});
    addBool(P::WordWrap, QStringLiteral("Перенос по словам"));
    addBool(P::Rotated, QStringLiteral("Повёрнут на 90°"));
    addChoice(P::ShapeKind, QStringLiteral("Фигура:"),
              {QStringLiteral("Прямоугольник"), QStringLiteral("Скруглённый прямоугольник"),
               QStringLiteral("Эллипс"), QStringLiteral("Треугольник"),
               QStringLiteral("Диагональ вниз"), QStringLiteral("Диагональ вверх")});

    QStringList titles;
    QVariantList names;
    for (BarcodeType type : allBarcodeTypes()) {
        titles.append(barcodeTypeTitle(type));
        names.append(barcodeTypeName(type));
    }
    // The items carry symbology names as data, because the property stores a name; showValue finds
    // the item by that string.
    addChoice(P::Symbology, QStringLiteral("Тип штрихкода:"), titles, names);
    // Not in m_editors: its row's visibility is set on its own in refresh.
    m_barcodeCheck = new QLabel;
    m_barcodeCheck->setWordWrap(true);
    m_form->addRow(QString(), m_barcodeCheck);
    // The items carry degrees as data, so choosing "90°" commits 90 rather than index 1.
    addChoice(P::Rotation, QStringLiteral("Поворот:"),
              {QStringLiteral("Нет"), QStringLiteral("90°"), QStringLiteral("180°"),
               QStringLiteral("270°")},
              {0, 90, 180, 270});
    addBool(P::ShowText, QStringLiteral("Текст под штрихкодом"));
    addDouble(P::PenWidth, QStringLiteral("Толщина линии:"), 50, QStringLiteral(" мм"));
    addColor(P::PenColor, QStringLiteral("Цвет линии:"), false);
    addColor(P::FillColor, QStringLiteral("Заливка:"), true);
    addBool(P::FrameVisible, QStringLiteral("Рамка со всех сторон"));
    auto *sides = new QWidget;
    auto *sidesLayout = new QGridLayout(sides);
    sidesLayout->setContentsMargins(0, 0, 0, 0);
    int place = 0;
    // A 2×2 grid: row place/2, column place%2, putting top and bottom on the first row and left
    // and right on the second. The boxes are registered directly, so their form row is the sides
    // widget.
    for (const auto &[property, title] : {std::pair{P::FrameTop, QStringLiteral("сверху")},
                                          {P::FrameBottom, QStringLiteral("снизу")},
                                          {P::FrameLeft, QStringLiteral("слева")},
                                          {P::FrameRight, QStringLiteral("справа")}}) {
        auto *box = new QCheckBox(title);
        connect(box, &QCheckBox::toggled, this,
                [this, property](bool on) { commit(property, on); });
        m_editors.insert(property, box);
        sidesLayout->addWidget(box, place / 2, place % 2);
        ++place;
    }
    m_form->addRow(QStringLiteral("Линии рамки:"), sides);
    addDouble(P::FrameWidth, QStringLiteral("Толщина рамки:"), 50, QStringLiteral(" мм"));
    addColor(P::FrameColor, QStringLiteral("Цвет рамки:"), false);
    auto *picture = new QPushButton(QStringLiteral("Загрузить…"));
    connect(picture, &QPushButton::clicked, this, &PropertyPanel::choosePicture);
    addRow(P::PictureData, QStringLiteral("Рисунок:"), picture);

    // Shown only while no object is selected.
    m_hint = new QLabel(QStringLiteral(
        "Выберите объект на ценнике, чтобы изменить его, или перетащите поле из списка слева."));
    m_hint->setWordWrap(true);
    m_hint->setStyleSheet(QStringLiteral("color: #606060"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_hint);
    layout->addWidget(m_objectBox);
    layout->addWidget(buildBandBox());
    layout->addStretch();

    // Both signals rebuild the panel, so it follows selection changes and any change to the
    // document.
    connect(document, &DesignerDocument::selectionChanged, this, &PropertyPanel::refresh);
    connect(document, &DesignerDocument::changed, this, &PropertyPanel::refresh);
    refresh();
}

// The kinds are offered in a fixed order, each carrying its enum value as data; commitBand reads
// that value back from currentData.
QWidget *PropertyPanel::buildBandBox() {
    m_bandBox = new QGroupBox(QStringLiteral("Полоса"));
    auto *form = new QFormLayout(m_bandBox);
    m_bandKind = new QComboBox;
    for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::MasterData,
                          BandKind::PageFooter, BandKind::ReportSummary})
        m_bandKind->addItem(bandKindName(kind), static_cast<int>(kind));
    m_bandName = new QLineEdit;
    m_bandHeight = new QDoubleSpinBox;
    m_bandHeight->setRange(0, 2000);
    m_bandHeight->setDecimals(2);
    m_bandHeight->setSuffix(QStringLiteral(" мм"));
    m_bandSource = new QComboBox;
    m_bandSplit = new QCheckBox(QStringLiteral("Может переходить на следующую страницу"));
    form->addRow(QStringLiteral("Вид:"), m_bandKind);
    form->addRow(QStringLiteral("Имя:"), m_bandName);
    form->addRow(QStringLiteral("Высота:"), m_bandHeight);
    form->addRow(QStringLiteral("Источник данных:"), m_bandSource);
    form->addRow(m_bandSplit);
    connect(m_bandKind, &QComboBox::activated, this, &PropertyPanel::commitBand);
    connect(m_bandName, &QLineEdit::editingFinished, this, &PropertyPanel::commitBand);
    // Keyboard tracking stays on here, so valueChanged fires while typing as well as on steps, and
    // each emission writes all band settings.
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, &PropertyPanel::commitBand);
    connect(m_bandSource, &QComboBox::activated, this, &PropertyPanel::commitBand);
    // Every band editor calls commitBand, which writes the settings of all of them together.
    connect(m_bandSplit, &QCheckBox::toggled, this, &PropertyPanel::commitBand);
    return m_bandBox;
}

// The editor is both the key in m_editors and the row's field, which is how refresh finds the row
// to hide.
void PropertyPanel::addRow(ObjectProperty property, const QString &label, QWidget *editor) {
    m_editors.insert(property, editor);
    m_form->addRow(label, editor);
}

// X and Y range from -maximum to maximum, every other property from 0. With keyboard tracking off,
// typing "12.5" commits once when editing ends rather than 1, then 12, then 12.5.
void PropertyPanel::addDouble(ObjectProperty property, const QString &label, double maximum,
                              const QString &suffix) {
    auto *box = new QDoubleSpinBox;
    box->setRange(property == ObjectProperty::X || property == ObjectProperty::Y ? -maximum : 0,
                  maximum);
    box->setDecimals(2);
    box->setSuffix(suffix);
    box->setKeyboardTracking(false);
    connect(box, &QDoubleSpinBox::valueChanged, this,
            [this, property](double value) { commit(property, value); });
    addRow(property, label, box);
}

// The check box carries its own label and spans the row, so refresh finds the row by the box
// itself.
void PropertyPanel::addBool(ObjectProperty property, const QString &label) {
    auto *box = new QCheckBox(label);
    connect(box, &QCheckBox::toggled, this, [this, property](bool on) { commit(property, on); });
    m_editors.insert(property, box);
    m_form->addRow(box);
}

void PropertyPanel::addColor(ObjectProperty property, const QString &label, bool canBeNone) {
    addRow(property, label, new ColorButton(canBeNone, m_prompts, [this, property](QColor color) {
               commit(property, color);
           }));
}

// Items carry their values (by default their places in the list), so that a choice shows
// and commits the property's own value.
void PropertyPanel::addChoice(ObjectProperty property, const QString &label,
                              const QStringList &items, const QVariantList &values) {
    // values, when given, needs an entry for each item, since item i takes values[i].
    auto *box = new QComboBox;
    for (int i = 0; i < items.size(); ++i)
        box->addItem(items[i], values.isEmpty() ? QVariant(i) : values[i]);
    connect(box, &QComboBox::activated, this,
            [this, property, box](int index) { commit(property, box->itemData(index)); });
    addRow(property, label, box);
}

// While refresh is filling editors, commit does nothing; otherwise the value goes to the document
// with the whole current selection.
void PropertyPanel::commit(ObjectProperty property, const QVariant &value) {
    if (!m_refreshing)
        m_document->setProperty(m_document->selection(), property, value);
}

// The branch is chosen by editor type. The FontFamily and DisplayFormat combos come before the
// generic combo branch because their string values are shown in their own way. Other combos find a
// string value by item data (Symbology) and treat any other value as an index. ColorButton has no
// Q_OBJECT, so it needs dynamic_cast rather than qobject_cast.
void PropertyPanel::showValue(ObjectProperty property, const QVariant &value) {
    QWidget *editor = m_editors.value(property);
    if (auto *spin = qobject_cast<QDoubleSpinBox *>(editor))
        spin->setValue(value.toDouble());
    else if (auto *check = qobject_cast<QCheckBox *>(editor))
        check->setChecked(value.toBool());
    else if (property == ObjectProperty::FontFamily)
        showFont(value.toString());
    else if (property == ObjectProperty::DisplayFormat)
        qobject_cast<QComboBox *>(editor)->setEditText(value.toString());
    else if (auto *combo = qobject_cast<QComboBox *>(editor))
        combo->setCurrentIndex(value.typeId() == QMetaType::QString ? combo->findData(value)
                                                                    : value.toInt());
    else if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(value.toString());
    else if (auto *color = dynamic_cast<ColorButton *>(editor))
        color->setColor(value.value<QColor>());
}

// With several objects selected, rows and values come from the first one only. Its name shows as,
// for example, "Price (и ещё 2)" for three objects, and is read-only.
void PropertyPanel::refresh() {
    m_refreshing = true;
    const QList<ObjectRef> selection = m_document->selection();
    const ReportObject *first = selection.isEmpty() ? nullptr : m_document->object(selection[0]);
    m_objectBox->setVisible(first);
    if (first) {
        m_name->setText(
            selection.size() == 1
                ? first->name
                : QStringLiteral("%1 (и ещё %2)").arg(first->name).arg(selection.size() - 1));
        m_name->setReadOnly(selection.size() != 1);
        // A row is shown only when the first object has that property.
        for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it) {
            const QVariant value = objectProperty(*first, it.key());
            const bool side =
                it.key() == ObjectProperty::FrameLeft || it.key() == ObjectProperty::FrameTop ||
                it.key() == ObjectProperty::FrameRight || it.key() == ObjectProperty::FrameBottom;
            // Text and the frame sides live inside container widgets, so their row is found
            // through the editor's parent.
            QWidget *row =
                it.key() == ObjectProperty::Text || side ? it.value()->parentWidget() : it.value();
            m_form->setRowVisible(row, value.isValid());
            // PictureData's editor is a load button, which has no value to show.
            if (value.isValid() && it.key() != ObjectProperty::PictureData)
                showValue(it.key(), value);
        }
    }

    m_form->setRowVisible(m_barcodeCheck, first && first->kind() == ObjectKind::Barcode);
    if (first && first->kind() == ObjectKind::Barcode)
        checkBarcode(selection.first());

    // The band box shows only with a current band and no selected object, but its editors are
    // filled even while hidden.
    const int bandIndex = m_document->currentBand();
    const ReportBand *band = m_document->band(m_document->currentPage(), bandIndex);
    m_bandBox->setVisible(band && !first);
    m_hint->setVisible(!first);
    if (band) {
        m_bandKind->setCurrentIndex(m_bandKind->findData(static_cast<int>(band->kind)));
        m_bandName->setText(band->name);
        m_bandHeight->setValue(band->height.value());
        m_bandSource->clear();
        // The first entry, with empty data, stands for no data source.
        m_bandSource->addItem(QStringLiteral("(нет: один раз)"), QString());
        for (const ReportDataSource *source : m_document->report().dataSources())
            m_bandSource->addItem(source->name(), source->name());
        // A source name the report does not list is added as its own entry, so it is still shown
        // and commitBand writes it back unchanged.
        if (m_bandSource->findData(band->dataSource) < 0)
            m_bandSource->addItem(band->dataSource, band->dataSource);
        m_bandSource->setCurrentIndex(m_bandSource->findData(band->dataSource));
        // Only MasterData bands take a source; commitBand clears it for every other kind.
        m_bandSource->setEnabled(band->kind == BandKind::MasterData);
        m_bandSplit->setChecked(band->canSplit);
    }
    // Cleared last, so every signal raised by the filling above was ignored.
    m_refreshing = false;
}

// Copies the current band and lays every band editor's value over it, so fields the box does not
// edit survive.
void PropertyPanel::commitBand() {
    const int page = m_document->currentPage();
    const ReportBand *band = m_document->band(page, m_document->currentBand());
    if (m_refreshing || !band)
        return;
    ReportBand settings = *band;
    settings.kind = static_cast<BandKind>(m_bandKind->currentData().toInt());
    settings.name = m_bandName->text();
    settings.height = Mm(m_bandHeight->value());
    settings.dataSource =
        settings.kind == BandKind::MasterData ? m_bandSource->currentData().toString() : QString();
    settings.canSplit = m_bandSplit->isChecked();
    m_document->changeBand(page, m_document->currentBand(), settings, true);
}

// A cancelled dialog gives an empty path. An unreadable file gives empty data, which
// QImage::fromData rejects, so one message covers both read failure and a non-image; the raw file
// bytes are committed, not the decoded image.
void PropertyPanel::choosePicture() {
    const QString path = m_prompts->openFileName(
        this, QStringLiteral("Рисунок"), QStringLiteral("Рисунки (*.png *.jpg *.jpeg)"), {});
    if (path.isEmpty())
        return;
    QFile file(path);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    if (QImage::fromData(data).isNull()) {
        m_prompts->error(this,
                         QStringLiteral("Файл «%1» не является рисунком PNG или JPEG.").arg(path));
        return;
    }
    commit(ObjectProperty::PictureData, data);
}

// Renames only a single selection. On failure the error is shown and refresh puts the stored name
// back into the box.
void PropertyPanel::commitName() {
    const QList<ObjectRef> selection = m_document->selection();
    if (m_refreshing || selection.size() != 1 || m_name->isReadOnly())
        return;
    QString error;
    if (!m_document->renameObject(selection.first(), m_name->text(), &error)) {
        m_prompts->error(this, error);
        refresh();
    }
}

// Any earlier "missing" entry is removed first, so there is at most one. Its marker sits under
// Qt::UserRole + 1, apart from the family name in Qt::UserRole: an uninstalled family Foo appears
// at the top as "Foo (не установлен)" with data "Foo".
void PropertyPanel::showFont(const QString &family) {
    auto *box = qobject_cast<QComboBox *>(m_editors.value(ObjectProperty::FontFamily));
    // A family this computer lacks is shown as the object's, marked, and not offered.
    const int missing = box->findData(QStringLiteral("missing"), Qt::UserRole + 1);
    if (missing >= 0)
        box->removeItem(missing);
    int index = box->findData(family);
    if (index < 0) {
        box->insertItem(0, QStringLiteral("%1 (не установлен)").arg(family), family);
        box->setItemData(0, QStringLiteral("missing"), Qt::UserRole + 1);
        index = 0;
    }
    box->setCurrentIndex(index);
}

// Renders a copy of the band holding this barcode alone against the sample report built from the
// document's data, takes the barcode data from the first printed page, and checks it with
// Barcode::validate.
void PropertyPanel::checkBarcode(const ObjectRef &ref) {
    const ReportObject *object = m_document->object(ref);
    const ReportBand *band = m_document->band(ref.page, ref.band);
    if (!object || !band)
        return;
    const auto *barcode = object->as<BarcodeContent>();
    BarcodeType type;
    // With an unknown symbology the label is left as it was.
    if (!barcodeTypeFromName(barcode->symbology, &type))
        return;
    // The value the sample tag gives, put through the engine as it prints.
    ReportBand alone = *band;
    alone.objects = {*object};
    const Report sample = sampleReport(m_document->report(), m_document->data());
    const auto printed = renderBandObjects(sample, alone, m_document->document().variables);
    QString data;
    // With nothing rendered, or no pages, data stays empty and the "no value" message is shown.
    if (printed && printed->pageCount() > 0) {
        for (const PreparedReport::Item &item : printed->page(0).items) {
            if (const auto *code = std::get_if<PreparedReport::BarcodeItem>(&item))
                data = code->data;
        }
    }
    QString why;
    if (data.trimmed().isEmpty()) {
        m_barcodeCheck->setText(QStringLiteral("У образца нет значения для штрихкода."));
        m_barcodeCheck->setStyleSheet(QStringLiteral("color: #806000"));
    } else if (Barcode::validate(type, data, &why)) {
        m_barcodeCheck->setText(QStringLiteral("Значение образца «%1» подходит для %2.")
                                    .arg(data, barcodeTypeTitle(type)));
        m_barcodeCheck->setStyleSheet(QStringLiteral("color: #206020"));
    } else {
        m_barcodeCheck->setText(QStringLiteral("Значение образца «%1» не подходит для %2: %3")
                                    .arg(data, barcodeTypeTitle(type), why));
        m_barcodeCheck->setStyleSheet(QStringLiteral("color: #b00000"));
    }
}
