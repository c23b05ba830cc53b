/*
 * Builds the program's data objects on one connection and opens them. The constructor declares
 * five reference tables, each ordered by its name column, and the card journal with its stored
 * fields and six lookup fields that show reference names through the cards' ids. It also declares
 * a query of the distinct goods groups. The Field pointers it keeps are how the rest of the
 * program reaches each column. openJournal connects and brings the schema up to date on first
 * opening, switches price-history watching by the schema's state, then opens the journal;
 * checkCardPrice checks the card about to be saved.
 */
#include "basedata.h"

#include "dataerror.h"
#include "money.h"
#include "pricehistory.h"

// The connection, tables and query all take this object as their QObject parent, and so are
// destroyed with it.
BaseData::BaseData(QObject *parent)
    : QObject(parent)
    , ADOConnection(new Connection(this)) {
    using T = FieldType;

    // Reference lists deliver their rows by name.
    tblCountry = new Table(ADOConnection, QStringLiteral("tblCountry"), this);
    // Each reference table has an AutoInc key and a name column; the journal refers to an entry by
    // that key.
    tblCountryid_Country = tblCountry->addField(QStringLiteral("id_Country"), T::AutoInc);
    tblCountryCountry_Name = tblCountry->addField(QStringLiteral("Country_Name"), T::WideString, 50,
                                                  QStringLiteral("Страна"));
    // Reference rows come back sorted by name rather than by key.
    tblCountry->setOrderBy(QStringLiteral("Country_Name"));

    tblContragent = new Table(ADOConnection, QStringLiteral("tblContragent"), this);
    tblContragentid_Contragent =
        tblContragent->addField(QStringLiteral("id_Contragent"), T::AutoInc);
    tblContragentContragent_Name = tblContragent->addField(
        QStringLiteral("Contragent_Name"), T::WideString, 128, QStringLiteral("Контрагент"));
    tblContragentUAdres = tblContragent->addField(QStringLiteral("UAdres"), T::WideString, 255,
                                                  QStringLiteral("Юридический адрес"));
    tblContragent->setOrderBy(QStringLiteral("Contragent_Name"));

    tblMark = new Table(ADOConnection, QStringLiteral("tblMark"), this);
    tblMarkid_Mark = tblMark->addField(QStringLiteral("id_Mark"), T::AutoInc);
    tblMarkMark_Name = tblMark->addField(QStringLiteral("Mark_Name"), T::WideString, 128,
                                         QStringLiteral("Торговая марка"));
    tblMark->setOrderBy(QStringLiteral("Mark_Name"));

    tblMaterial = new Table(ADOConnection, QStringLiteral("tblMaterial"), this);
    tblMaterialid_Material = tblMaterial->addField(QStringLiteral("id_Material"), T::AutoInc);
    tblMaterialMaterial_Name = tblMaterial->addField(QStringLiteral("Material_Name"), T::WideString,
                                                     128, QStringLiteral("Состав сырья"));
    tblMaterial->setOrderBy(QStringLiteral("Material_Name"));

    tblRazmer = new Table(ADOConnection, QStringLiteral("tblRazmer"), this);
    tblRazmerid_Razmer = tblRazmer->addField(QStringLiteral("id_Razmer"), T::AutoInc);
    tblRazmerRazmer_Name = tblRazmer->addField(QStringLiteral("Razmer_Name"), T::WideString, 128,
                                               QStringLiteral("Размер"));
    tblRazmer->setOrderBy(QStringLiteral("Razmer_Name"));

    // The journal, in key order.
    tblCard = new Table(ADOConnection, QStringLiteral("tblCard"), this);
    // Shorthand for journal fields: size 0 and no label unless given.
    auto card = [this](const char *name, T type, int size = 0, const QString &label = {}) {
        return tblCard->addField(QString::fromLatin1(name), type, size, label);
    };
    tblCardID_CARD = card("ID_CARD", T::AutoInc);
    tblCardCard_Group = card("Card_Group", T::WideString, 50, QStringLiteral("Группа товаров"));
    tblCardCard_Name = card("Card_Name", T::WideString, 50, QStringLiteral("Наименование"));
    tblCardCard_Price = card("Card_Price", T::Money, 0, QStringLiteral("Стоимость"));
    tblCardCard_Unit = card("Card_Unit", T::WideString, 20, QStringLiteral("Ед.изм."));
    tblCardTag = card("Tag", T::Integer, 0, QStringLiteral("Количество копий"));
    // Copies are limited to 1…9999, the same range the card import enforces.
    tblCardTag->setRange(1, 9999);
    tblCardDateChange = card("DateChange", T::DateTime, 0, QStringLiteral("Дата обновления"));
    tblCardid_Country = card("id_Country", T::Integer);
    tblCardid_Contragent = card("id_Contragent", T::Integer);
    tblCardArticul = card("Articul", T::WideString, 50, QStringLiteral("Артикул"));
    tblCardid_Mark = card("id_Mark", T::Integer);
    tblCardSertificat = card("Sertificat", T::WideString, 128, QStringLiteral("Сертификат"));
    tblCardText1 = card("Text1", T::WideString, 50);
    tblCardText2 = card("Text2", T::WideString, 50);
    tblCardText3 = card("Text3", T::WideString, 50);
    tblCardMemo = card("Memo", T::Memo, 0, QStringLiteral("Пояснения"));
    tblCardBarcode = card("Barcode", T::WideString, 50, QStringLiteral("Штрихкод"));
    tblCardid_Material = card("id_Material", T::Integer);
    tblCardid_Razmer = card("id_Razmer", T::Integer);

    // Opening the journal opens the reference tables in this order.
    tblCardtxt_Country = tblCard->addLookupField(
        QStringLiteral("txt_Country"), 50, QStringLiteral("Страна"), QStringLiteral("id_Country"),
        tblCountry, QStringLiteral("id_Country"), QStringLiteral("Country_Name"));
    // Name and legal address both come through the same id_Contragent, one lookup each.
    tblCardtxt_Contragent_Name = tblCard->addLookupField(
        QStringLiteral("txt_Contragent_Name"), 128, QStringLiteral("Контрагент"),
        QStringLiteral("id_Contragent"), tblContragent, QStringLiteral("id_Contragent"),
        QStringLiteral("Contragent_Name"));
    tblCardtxt_Contragent_UAdres = tblCard->addLookupField(
        QStringLiteral("txt_Contragent_UAdres"), 255, QStringLiteral("Юр. адрес"),
        QStringLiteral("id_Contragent"), tblContragent, QStringLiteral("id_Contragent"),
        QStringLiteral("UAdres"));
    tblCardtxt_Mark = tblCard->addLookupField(
        QStringLiteral("txt_Mark"), 128, QStringLiteral("Торговая марка"),
        QStringLiteral("id_Mark"), tblMark, QStringLiteral("id_Mark"), QStringLiteral("Mark_Name"));
    tblCardtxt_Material =
        tblCard->addLookupField(QStringLiteral("txt_Material"), 128, QStringLiteral("Состав сырья"),
                                QStringLiteral("id_Material"), tblMaterial,
                                QStringLiteral("id_Material"), QStringLiteral("Material_Name"));
    tblCardtxt_Razmer = tblCard->addLookupField(
        QStringLiteral("txt_Razmer"), 128, QStringLiteral("Размер"), QStringLiteral("id_Razmer"),
        tblRazmer, QStringLiteral("id_Razmer"), QStringLiteral("Razmer_Name"));
    tblCard->setOrderBy(QStringLiteral("ID_CARD"));

    qGroup = new Query(ADOConnection,
                       QStringLiteral("SELECT DISTINCT Card_Group\nFROM         tblCard\n"
                                      "ORDER BY Card_Group"),
                       this);
}

void BaseData::openJournal() {
    // Connecting and upgrading happen only while the journal is closed; a later call goes straight
    // to tblCard->open().
    if (!tblCard->isOpen()) {
        ADOConnection->open();
        try {
            // The upgrade may write only on a writable connection; the status it returns decides
            // price-history watching below.
            m_schema = Schema::upgrade(ADOConnection, ADOConnection->isWritable());
        } catch (const DataError &) {
            // On failure the status is reset and history watching removed before the connection
            // closes, and the same DataError goes on to the caller.
            m_schema = Schema::Status();
            PriceHistory::unwatch(tblCard);
            ADOConnection->close();
            throw;
        }
        // Price changes are watched only on a base of the current schema; otherwise any earlier
        // watch is removed.
        if (m_schema.isCurrent())
            PriceHistory::watch(tblCard);
        else
            PriceHistory::unwatch(tblCard);
    }
    tblCard->open();
}

void BaseData::checkCardPrice(const std::function<bool(const QString &)> &confirm) const {
    // An empty price is not checked.
    if (tblCardCard_Price->isNull())
        return;
    const Money price = tblCardCard_Price->asMoney();
    // The base keeps a price as a double: 15 significant digits, 4 of them after the point.
    constexpr qint64 limit = Q_INT64_C(100000000000) * Money::Scale;
    // raw() is the price times Money::Scale, so 99 999 999 999.9999 passes, while 100 000 000 000
    // or −100 000 000 000 is refused.
    if (price.raw() >= limit || price.raw() <= -limit)
        throw DataError(QStringLiteral("Цена слишком велика: она должна быть меньше "
                                       "100 000 000 000 р."));
    // A refusal ends the save with an empty DataError; a confirmed negative price passes.
    if (price.raw() < 0 && !confirm(QStringLiteral("Цена меньше нуля. Сохранить?")))
        throw DataError(QString());
}
