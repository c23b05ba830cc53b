#pragma once

#include "money.h"
#include "pricehistory.h"
#include "report.h"
#include "tagcheck.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <memory>

class BaseData;

// tbl_Print: one record per printed tag, in the order appended, offered to templates as the
// data source frDBDataSet1. Texts are cut to their field's size.
class PrintTable : public ReportDataSource {
public:
    enum FieldId {
        Card_Name,
        Card_Price,
        Card_Unit,
        Sertificat,
        Articul,
        Memo,
        Barcode,
        txt_Country,
        txt_Contragent_Name,
        txt_Contragent_UAdres,
        txt_Mark,
        txt_Material,
        txt_Razmer,
        FieldCount
    };

    struct Record {
        qint64 cardId = 0; // the journal card it came from; 0 for none
        Money price;
        std::array<QString, FieldCount> texts; // texts[Card_Price] stays empty
    };

    static QString fieldName(FieldId field);
    // Characters a text field holds; 0 for the price and the memo, which have no limit.
    static int fieldSize(FieldId field);

    QString name() const override { return QStringLiteral("frDBDataSet1"); }
    QString tableName() const override { return QStringLiteral("tbl_Print"); }
    QStringList fieldNames() const override;
    int recordCount() const override { return static_cast<int>(m_records.size()); }
    void setCurrentRecord(int index) override { m_current = index; }
    // The price reads as a double, the rest as texts.
    QVariant fieldValue(const QString &field) const override;

    void clear();
    // Appends a record with the texts cut to size.
    void append(const Record &record);
    // Appends the journal's current card, as many times as its copies count says (none when
    // the count is empty or 0). A card with values no journal edit gives (copies outside
    // 0–9999, a price that is no number, a text over its field's size: another program wrote
    // them) is left out and listed in cardProblems().
    void appendCopies(const BaseData &data);
    const QList<TagProblem> &cardProblems() const { return m_cardProblems; }

    const Record &record(int index) const { return m_records.at(index); }
    int currentRecord() const { return m_current; }
    // The price of the record being printed; 0 when there is none.
    Money currentPrice() const;
    // The card of the record being printed; 0 when there is none.
    qint64 currentCardId() const;
    // Each card printed and its price, once per card, in the order first printed.
    QList<PrintedTag> printedTags() const;

private:
    QList<Record> m_records;
    QList<TagProblem> m_cardProblems;
    int m_current = -1;
};
