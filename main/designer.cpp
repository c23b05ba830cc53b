// The template designer command.
#include "mainwindow.h"

#include "basedata.h"
#include "baselifecycle.h"
#include "designerdata.h"
#include "designerprompts.h"
#include "designerwindow.h"
#include "printtable.h"
#include "prompter.h"
#include "report.h"
#include "tagvalues.h"

#include <QAction>

namespace {

// The names the program answers for every tag (see tagvalues.h), offered in the text editor.
const QStringList kNamedValues = {QStringLiteral("Организация"),
                                  QStringLiteral("Юридический адрес"), QStringLiteral("Стоимость"),
                                  QStringLiteral("РУБ"), QStringLiteral("КОП")};

// Builds a tag that reads the print table's column, e.g. for Card_Name the expression is
// [tbl_Print."…"] with PrintTable::fieldName filling the quotes; the barcode flag is passed on as
// the field's third member.
DesignerField field(const QString &label, PrintTable::FieldId id, bool barcode = false) {
    return {label, QStringLiteral("[tbl_Print.\"%1\"]").arg(PrintTable::fieldName(id)), barcode};
}

// Wraps a bare name in brackets, e.g. "РУБ" becomes "[РУБ]"; it names no table, so its value has
// to come by name, as sampleValues' callback supplies through tagValue.
DesignerField named(const QString &label, const QString &name) {
    return {label, QLatin1Char('[') + name + QLatin1Char(']')};
}

// The print table's fields and the program's named values by the names a shop owner knows,
// and one tag's data: the journal's current card, or made-up goods when there is none.
class TagData : public DesignerData {
public:
    // Builds exactly one record for m_table, either from the journal's current card or from fixed
    // sample goods; the firm name and address are copied first and replaced only in the sample
    // branch.
    TagData(const BaseData *data, const QString &firmName, const QString &firmAddress)
        : m_firmName(firmName)
        , m_firmAddress(firmAddress) {
        PrintTable::Record record;
        // Each check short-circuits the next, so a null data pointer or a closed, empty or
        // unpositioned card table all lead to the sample branch.
        const bool hasCard = data && data->tblCard->isOpen() && !data->tblCard->isEmpty() &&
                             data->tblCard->recNo() >= 0;
        if (hasCard) {
            // The price is kept as Money in its own member, which is why Card_Price is absent from
            // the text sources below.
            record.price = data->tblCardCard_Price->asMoney();
            // Pairs each print-table field with the card field it is copied from; the loop then
            // stores every one as text, so adding a field here is enough to fill it.
            const std::pair<PrintTable::FieldId, const Field *> sources[] = {
                {PrintTable::Card_Name, data->tblCardCard_Name},
                {PrintTable::Card_Unit, data->tblCardCard_Unit},
                {PrintTable::Sertificat, data->tblCardSertificat},
                {PrintTable::Articul, data->tblCardArticul},
                {PrintTable::Memo, data->tblCardMemo},
                {PrintTable::Barcode, data->tblCardBarcode},
                {PrintTable::txt_Country, data->tblCardtxt_Country},
                {PrintTable::txt_Contragent_Name, data->tblCardtxt_Contragent_Name},
                {PrintTable::txt_Contragent_UAdres, data->tblCardtxt_Contragent_UAdres},
                {PrintTable::txt_Mark, data->tblCardtxt_Mark},
                {PrintTable::txt_Material, data->tblCardtxt_Material},
                {PrintTable::txt_Razmer, data->tblCardtxt_Razmer},
            };
            for (const auto &[id, source] : sources)
                record.texts[id] = source->asString();
            // Uses the name text just copied, so the title shows the card being previewed.
            m_title = QStringLiteral("карточка «%1»").arg(record.texts[PrintTable::Card_Name]);
        } else {
            // Sample values give the designer something to show when no card is open.
            record.price = Money::fromString(QStringLiteral("1499.90"));
            record.texts[PrintTable::Card_Name] = QStringLiteral("Платье летнее");
            record.texts[PrintTable::Card_Unit] = QStringLiteral("шт.");
            record.texts[PrintTable::Articul] = QStringLiteral("ПЛ-2417");
            record.texts[PrintTable::Barcode] = QStringLiteral("4600000000008");
            record.texts[PrintTable::txt_Country] = QStringLiteral("Россия");
            record.texts[PrintTable::txt_Contragent_Name] = QStringLiteral("ООО «Текстиль»");
            record.texts[PrintTable::txt_Contragent_UAdres] =
                QStringLiteral("г. Иваново, ул. Ткацкая, 5");
            record.texts[PrintTable::txt_Mark] = QStringLiteral("Весна");
            record.texts[PrintTable::txt_Material] = QStringLiteral("хлопок 100%");
            record.texts[PrintTable::txt_Razmer] = QStringLiteral("46");
            // Only empty settings are replaced, so a shop's real name and address still appear
            // next to the sample goods; with a real card an empty name stays empty.
            if (m_firmName.isEmpty())
                m_firmName = QStringLiteral("ИП Иванова А. В.");
            if (m_firmAddress.isEmpty())
                m_firmAddress = QStringLiteral("г. Москва, ул. Весенняя, 1");
            m_title = QStringLiteral("пример (нет открытой карточки)");
        }
        // The table holds this single record, which sampleSources hands to the designer.
        m_table.append(record);
    }

    // Groups and labels in the order the designer lists them; only the barcode field sets the
    // barcode flag, and the named entries resolve through the value callback rather than the
    // table.
    QList<DesignerFieldGroup> fieldGroups() const override {
        using F = PrintTable;
        return {
            {QStringLiteral("Товар"),
             {field(QStringLiteral("Наименование"), F::Card_Name),
              field(QStringLiteral("Артикул"), F::Articul),
              field(QStringLiteral("Единица измерения"), F::Card_Unit),
              field(QStringLiteral("Размер"), F::txt_Razmer),
              field(QStringLiteral("Марка"), F::txt_Mark),
              field(QStringLiteral("Состав"), F::txt_Material),
              field(QStringLiteral("Страна"), F::txt_Country),
              field(QStringLiteral("Сертификат"), F::Sertificat),
              field(QStringLiteral("Примечание"), F::Memo),
              field(QStringLiteral("Штрихкод"), F::Barcode, true)}},
            {QStringLiteral("Цена"),
             {field(QStringLiteral("Цена"), F::Card_Price),
              named(QStringLiteral("Цена прописью (150 р. 50 к.)"), QStringLiteral("Стоимость")),
              named(QStringLiteral("Рубли"), QStringLiteral("РУБ")),
              named(QStringLiteral("Копейки"), QStringLiteral("КОП")),
              named(QStringLiteral("Старая цена"), QStringLiteral("Старая цена")),
              named(QStringLiteral("Старые рубли"), QStringLiteral("Старый РУБ")),
              named(QStringLiteral("Старые копейки"), QStringLiteral("Старый КОП")),
              named(QStringLiteral("Скидка"), QStringLiteral("Скидка")),
              named(QStringLiteral("Дата изменения цены"), QStringLiteral("Дата изменения цены"))}},
            {QStringLiteral("Поставщик"),
             {field(QStringLiteral("Поставщик"), F::txt_Contragent_Name),
              field(QStringLiteral("Адрес поставщика"), F::txt_Contragent_UAdres)}},
            {QStringLiteral("Магазин"),
             {named(QStringLiteral("Организация"), QStringLiteral("Организация")),
              named(QStringLiteral("Юридический адрес"), QStringLiteral("Юридический адрес"))}},
            {QStringLiteral("Прочее"),
             {named(QStringLiteral("Дата печати"), QStringLiteral("DATE"))}},
        };
    }

    // Returns a pointer to the member table, so it is valid only while this TagData lives.
    QList<ReportDataSource *> sampleSources() override { return {&m_table}; }

    Report::ValueCallback sampleValues() override {
        // Captures this and builds a fresh TagContext on each call, so the price passed to
        // tagValue is the table's current one at the moment the report asks for a name.
        return [this](const QString &name, QVariant &value) {
            tagValue(name, TagContext{m_firmName, m_firmAddress, m_table.currentPrice()}, value);
        };
    }

    QString sampleTitle() const override { return m_title; }

private:
    PrintTable m_table;
    QString m_firmName;
    QString m_firmAddress;
    QString m_title;
};

// The designer's boxes, file dialogs and windows go through the window's prompter; its
// questions are message boxes run by the prompter too.
class PrompterPrompts : public DesignerPrompts {
public:
    explicit PrompterPrompts(Prompter *prompter)
        : m_prompter(prompter) {}

    void error(QWidget *parent, const QString &text) override {
        m_prompter->error(parent, text, QStringLiteral("Ошибка"));
    }
    QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                         const QString &folder) override {
        return m_prompter->openFileName(parent, title, filter, folder, {});
    }
    QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                         const QString &suggested) override {
        return m_prompter->saveFileName(parent, title, filter, QStringLiteral("frf"), suggested);
    }
    int exec(QDialog *dialog) override { return m_prompter->exec(dialog); }

private:
    Prompter *m_prompter;
};

} // namespace

// prompts and tagData are declared before frDesigner, so they are destroyed after it and stay
// valid for as long as the window holds pointers to them.
void TfmMainVestora::aDesignerReportExecute() {
    // The designer edits frReport itself: the template loaded last, under its own file name,
    // and whatever is edited stays in the report when the window closes, saved or not.
    PrompterPrompts prompts(m_prompter);
    TagData tagData(m_data, m_base->FirmName, m_base->FirmAddress);
    DesignerWindow frDesigner(*report(), &prompts, this);
    frDesigner.setTemplateFolder(templateFolder());
    // Only in per-user mode does the designer get both folders: the shipped templates and the
    // user's own.
    if (m_files.perUser())
        frDesigner.setSaveFolder(m_files.shippedTemplateFolder(), m_files.userTemplateFolder());
    frDesigner.setNamedValues(kNamedValues);
    frDesigner.setData(&tagData);
    // Runs the designer modally through the prompter, like the window's other dialogs.
    m_prompter->exec(&frDesigner);
}
