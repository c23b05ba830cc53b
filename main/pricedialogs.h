#pragma once

#include "pricechange.h"
#include "pricehistory.h"

#include <QDate>
#include <QDialog>

class BaseData;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Asks whether to select only the cards whose price changed since a day.
class ChangedPricesDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangedPricesDialog(QWidget *parent = nullptr);
    // An invalid date when every changed card is wanted.
    QDate since() const;
    void setSince(const QDate &date);

private:
    QCheckBox *m_onlySince;
    QDateEdit *m_date;
};

// "Изменить цены": the rule, and the table of old and new prices of the chosen cards before
// anything is written.
class PriceChangeDialog : public QDialog {
    Q_OBJECT
public:
    PriceChangeDialog(BaseData &data, const QList<qint64> &cards, QWidget *parent = nullptr);

    PriceRule rule() const { return m_rule; }
    // The prices to write; empty while the rule is incomplete or refused.
    const QList<PlannedPrice> &plan() const { return m_plan; }
    QString refusal() const { return m_refusal; }

    // For tests and the keyboard alike: the rule as typed.
    void setRule(PriceRule::Mode mode, const QString &value, PriceRule::Rounding rounding);

private:
    void update();

    BaseData &m_data;
    QList<qint64> m_cards;
    PriceRule m_rule;
    QList<PlannedPrice> m_plan;
    QString m_refusal;
    QComboBox *m_mode;
    QLineEdit *m_value;
    QComboBox *m_rounding;
    QTableWidget *m_table;
    QLabel *m_message;
    QPushButton *m_apply;
};

// "История цен" of one card: day and time, old and new price, newest first.
class PriceHistoryDialog : public QDialog {
    Q_OBJECT
public:
    PriceHistoryDialog(const QString &cardName, const QList<PriceChange> &changes,
                       QWidget *parent = nullptr);
    QTableWidget *table() const { return m_table; }

private:
    QTableWidget *m_table;
};
