/*
 * Builds the three price dialogs on read-only tables made by the helpers below.
 * ChangedPricesDialog only collects an optional start day. PriceChangeDialog turns its mode, value
 * and rounding widgets into a PriceRule and, on every edit, asks planPrices for a preview that
 * fills the table and decides whether Apply is enabled. PriceHistoryDialog only lists the changes
 * it is given. The caller reads since() or plan() after the dialog is accepted, and does any
 * writing itself.
 */
#include "pricedialogs.h"

#include "basedata.h"
#include "tagvalues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// An absent price shows as an empty cell, a present one in TagPrice's text form.
QString priceText(const std::optional<Money> &price) {
    return price ? TagPrice(*price).text() : QString();
}

QTableWidgetItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft) {
    auto *item = new QTableWidgetItem(text);
    // The flags leave out ItemIsEditable, so a cell can be selected but never edited, whatever the
    // table's edit triggers.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // Vertical centring is added to whatever horizontal alignment is passed.
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

QTableWidget *makeTable(const QStringList &headers) {
    // One column per header; the table has no parent until a dialog puts it into its layout.
    auto *table = new QTableWidget(0, int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    return table;
}

} // namespace

// ---- ChangedPricesDialog ----

ChangedPricesDialog::ChangedPricesDialog(QWidget *parent)
    : QDialog(parent)
    , m_onlySince(new QCheckBox(QStringLiteral("Только изменённые начиная с")))
    , m_date(new QDateEdit(QDate::currentDate())) {
    setWindowTitle(QStringLiteral("Выделить изменённые цены"));
    m_onlySince->setObjectName(QStringLiteral("onlySince"));
    m_date->setObjectName(QStringLiteral("sinceDate"));
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The date starts disabled, and the toggled connection keeps it enabled exactly while the box
    // is checked.
    m_date->setEnabled(false);
    connect(m_onlySince, &QCheckBox::toggled, m_date, &QWidget::setEnabled);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral(
        "Будут выделены карточки, цена которых отличается от цены\nпоследнего напечатанного "
        "ценника, и карточки без напечатанных ценников.")));
    auto *row = new QHBoxLayout;
    row->addWidget(m_onlySince);
    row->addWidget(m_date);
    row->addStretch();
    layout->addLayout(row);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Выделить"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QDate ChangedPricesDialog::since() const {
    // While unchecked the result is an invalid QDate, whatever day the editor shows.
    return m_onlySince->isChecked() ? m_date->date() : QDate();
}

void ChangedPricesDialog::setSince(const QDate &date) {
    // An invalid date unchecks the box and leaves the editor on the day it had.
    m_onlySince->setChecked(date.isValid());
    if (date.isValid())
        m_date->setDate(date);
}

// ---- PriceChangeDialog ----

PriceChangeDialog::PriceChangeDialog(BaseData &data, const QList<qint64> &cards, QWidget *parent)
    : QDialog(parent)
    , m_data(data)
    , m_cards(cards)
    , m_mode(new QComboBox)
    , m_value(new QLineEdit)
    , m_rounding(new QComboBox)
    , m_table(makeTable({QStringLiteral("Наименование"), QStringLiteral("Старая цена"),
                         QStringLiteral("Новая цена")}))
    , m_message(new QLabel)
    , m_apply(nullptr) {
    setWindowTitle(QStringLiteral("Изменить цены"));
    resize(560, 460);
    m_mode->setObjectName(QStringLiteral("mode"));
    m_value->setObjectName(QStringLiteral("value"));
    m_rounding->setObjectName(QStringLiteral("rounding"));
    m_table->setObjectName(QStringLiteral("preview"));
    m_message->setObjectName(QStringLiteral("message"));
    // The item order must match PriceRule::Mode, since update() and setRule cast between index and
    // enum directly.
    m_mode->addItems({QStringLiteral("Установить цену"), QStringLiteral("Увеличить на %"),
                      QStringLiteral("Уменьшить на %"), QStringLiteral("Увеличить на сумму"),
                      QStringLiteral("Уменьшить на сумму")});
    // Likewise this order must match PriceRule::Rounding.
    m_rounding->addItems({QStringLiteral("Без округления"), QStringLiteral("До целых рублей"),
                          QStringLiteral("До 10 копеек"), QStringLiteral("До окончания на 9")});
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: #a00000"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Действие"), m_mode);
    form->addRow(QStringLiteral("Значение"), m_value);
    form->addRow(QStringLiteral("Округление"), m_rounding);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Выделено карточек: %1").arg(cards.size())));
    layout->addLayout(form);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_message);
    auto *buttons = new QDialogButtonBox;
    // m_apply has to exist before the first update() at the end of the constructor, which enables
    // or disables it.
    m_apply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отменить"), QDialogButtonBox::RejectRole);
    m_apply->setObjectName(QStringLiteral("apply"));
    m_apply->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(m_mode, &QComboBox::currentIndexChanged, this, &PriceChangeDialog::update);
    connect(m_rounding, &QComboBox::currentIndexChanged, this, &PriceChangeDialog::update);
    connect(m_value, &QLineEdit::textChanged, this, &PriceChangeDialog::update);
    // The first run sees an empty value, so Apply starts disabled and the message blank.
    update();
}

void PriceChangeDialog::setRule(PriceRule::Mode mode, const QString &value,
                                PriceRule::Rounding rounding) {
    // Each setter fires update() through its signal only if its value changes; the final call
    // covers the case where nothing changed.
    m_mode->setCurrentIndex(int(mode));
    m_rounding->setCurrentIndex(int(rounding));
    m_value->setText(value);
    update();
}

void PriceChangeDialog::update() {
    m_rule.mode = PriceRule::Mode(m_mode->currentIndex());
    m_rule.rounding = PriceRule::Rounding(m_rounding->currentIndex());
    bool ok = false;
    m_rule.value = Money::fromString(m_value->text(), &ok);
    // Everything is cleared first, so a failed parse or a refusal leaves plan() empty, as the
    // header promises.
    m_plan.clear();
    m_refusal.clear();
    m_table->setRowCount(0);
    // Example: "abc" or "-5" shows the hint, while blank or spaces-only text shows no message;
    // Apply is disabled in all these cases.
    if (!ok || m_rule.value < Money()) {
        m_message->setText(m_value->text().trimmed().isEmpty()
                               ? QString()
                               : QStringLiteral("Введите число, например 10 или 99,90"));
        m_apply->setEnabled(false);
        return;
    }
    // planPrices reports a refusal through m_refusal; a non-empty refusal goes to the red label
    // and the table stays empty.
    const QList<PlannedPrice> plan = planPrices(m_data, m_cards, m_rule, &m_refusal);
    m_message->setText(m_refusal);
    // Apply needs both no refusal and at least one planned price.
    m_apply->setEnabled(m_refusal.isEmpty() && !plan.isEmpty());
    if (!m_refusal.isEmpty())
        return;
    m_plan = plan;
    m_table->setRowCount(int(plan.size()));
    for (int row = 0; row < plan.size(); ++row) {
        const PlannedPrice &p = plan[row];
        m_table->setItem(row, 0, cell(p.name));
        m_table->setItem(row, 1, cell(priceText(p.oldPrice), Qt::AlignRight));
        m_table->setItem(row, 2, cell(priceText(p.newPrice), Qt::AlignRight));
    }
    m_table->resizeColumnsToContents();
}

// ---- PriceHistoryDialog ----

PriceHistoryDialog::PriceHistoryDialog(const QString &cardName, const QList<PriceChange> &changes,
                                       QWidget *parent)
    : QDialog(parent)
    , m_table(makeTable(
          {QStringLiteral("Дата"), QStringLiteral("Старая цена"), QStringLiteral("Новая цена")})) {
    setWindowTitle(QStringLiteral("История цен: %1").arg(cardName));
    resize(460, 360);
    m_table->setObjectName(QStringLiteral("history"));
    // Rows keep the order of the given list.
    m_table->setRowCount(int(changes.size()));
    for (int row = 0; row < changes.size(); ++row) {
        const PriceChange &c = changes[row];
        m_table->setItem(row, 0, cell(c.changedAt.toString(QStringLiteral("dd.MM.yyyy HH:mm"))));
        m_table->setItem(row, 1, cell(priceText(c.oldPrice), Qt::AlignRight));
        m_table->setItem(row, 2, cell(priceText(c.newPrice), Qt::AlignRight));
    }
    m_table->resizeColumnsToContents();
    // After fitting to content, both price columns are widened to at least 110 pixels, so short or
    // empty prices still get room.
    for (int column = 1; column < 3; ++column)
        m_table->setColumnWidth(column, qMax(m_table->columnWidth(column), 110));
    auto *layout = new QVBoxLayout(this);
    // With no changes the note sits above an empty table.
    if (changes.isEmpty())
        layout->addWidget(new QLabel(QStringLiteral("Цена карточки не менялась.")));
    layout->addWidget(m_table, 1);
    auto *buttons = new QDialogButtonBox;
    // The only button is Close with the reject role, so this dialog always ends Rejected.
    buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
