#pragma once

#include "connection.h"
#include "field.h"
#include "query.h"
#include "schema.h"
#include "table.h"

#include <QObject>
#include <functional>

// The program's data objects on one connection: the journal of goods cards, the five
// reference lists its lookup fields read, and the goods-group query.
class BaseData : public QObject {
    Q_OBJECT
public:
    explicit BaseData(QObject *parent = nullptr);

    // Opens the journal; the reference tables open with it. An older base is brought up to
    // the current schema first; a newer one is refused and the connection closed. Throws
    // DataError.
    void openJournal();

    // The price checks of the journal card about to be saved. A price the base cannot keep
    // exactly (10^11 roubles or more either way) throws DataError; a price below zero, almost
    // always a typing slip, is saved only when confirm(question) says yes, otherwise the save
    // ends with a DataError without a message (nothing more to show).
    void checkCardPrice(const std::function<bool(const QString &)> &confirm) const;
    // What opening found out about the base's schema (see Schema::Status).
    const Schema::Status &schemaStatus() const { return m_schema; }
    // False when the base has no price history (why: schemaStatus().unavailable).
    bool hasPriceHistory() const { return m_schema.isCurrent(); }

    Connection *ADOConnection;

    Table *tblCountry;
    Field *tblCountryid_Country;
    Field *tblCountryCountry_Name;

    Table *tblContragent;
    Field *tblContragentid_Contragent;
    Field *tblContragentContragent_Name;
    Field *tblContragentUAdres;

    Table *tblMark;
    Field *tblMarkid_Mark;
    Field *tblMarkMark_Name;

    Table *tblMaterial;
    Field *tblMaterialid_Material;
    Field *tblMaterialMaterial_Name;

    Table *tblRazmer;
    Field *tblRazmerid_Razmer;
    Field *tblRazmerRazmer_Name;

    Table *tblCard;
    Field *tblCardID_CARD;
    Field *tblCardCard_Group;
    Field *tblCardCard_Name;
    Field *tblCardCard_Price;
    Field *tblCardCard_Unit;
    Field *tblCardTag;
    Field *tblCardDateChange;
    Field *tblCardid_Country;
    Field *tblCardid_Contragent;
    Field *tblCardArticul;
    Field *tblCardid_Mark;
    Field *tblCardSertificat;
    Field *tblCardText1;
    Field *tblCardText2;
    Field *tblCardText3;
    Field *tblCardMemo;
    Field *tblCardBarcode;
    Field *tblCardid_Material;
    Field *tblCardid_Razmer;
    Field *tblCardtxt_Country;
    Field *tblCardtxt_Contragent_Name;
    Field *tblCardtxt_Contragent_UAdres;
    Field *tblCardtxt_Mark;
    Field *tblCardtxt_Material;
    Field *tblCardtxt_Razmer;

    Query *qGroup;

private:
    Schema::Status m_schema;
};
