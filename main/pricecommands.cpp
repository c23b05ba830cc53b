// Price changes: selecting the cards whose tags are out of date, changing many prices at once,
// a card's price history, and remembering what was printed.
#include "basedata.h"
#include "commands.h"
#include "dataerror.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "pricechange.h"
#include "pricedialogs.h"
#include "pricehistory.h"
#include "prompter.h"
#include "servis.h"

#include <QAction>

// Shared gate for the three price commands: false while the card table is closed, and when the
// base has no price history it shows the schema's unavailable text before returning false.
bool TfmMainVestora::priceHistoryReady() {
    if (!m_data->tblCard->isOpen())
        return false;
    if (!m_data->hasPriceHistory()) {
        m_prompter->error(this, m_data->schemaStatus().unavailable, kApplicationTitle);
        return false;
    }
    // A pending edit is saved first, so its price counts.
    m_data->tblCard->refresh();
    return true;
}

void TfmMainVestora::aSelectChangedPricesExecute() {
    if (!priceHistoryReady())
        return;
    ChangedPricesDialog dialog(this);
    if (m_prompter->exec(&dialog) != QDialog::Accepted)
        return;
    TSaveCursor cursor;
    // With the check box off, since() gives an invalid date, which the dialog's header defines as
    // asking for every changed card.
    const QList<qint64> cards = PriceHistory::changedCards(m_data->ADOConnection, dialog.since());
    if (!m_actions->dxMultiSelect->isChecked()) {
        // The blocker keeps setChecked from firing the action's own signals, so dxMultiSelectClick
        // runs exactly once, called by hand.
        const QSignalBlocker block(m_actions->dxMultiSelect);
        m_actions->dxMultiSelect->setChecked(true);
        dxMultiSelectClick();
    }
    if (!cards.isEmpty())
        m_data->tblCard->gotoBookmark(cards.constFirst());
    dxDBGrid1->selectBookmarks(cards);
    dxDBGrid1->setCountNote(QStringLiteral("Изменено: %1").arg(cards.size()));
}

void TfmMainVestora::aChangePricesExecute() {
    if (!priceHistoryReady())
        return;
    const QList<qint64> cards = dxDBGrid1->selectedBookmarks();
    // With nothing selected the dialog is not opened at all.
    if (cards.isEmpty())
        return;
    PriceChangeDialog dialog(*m_data, cards, this);
    // An accepted dialog whose plan is empty writes nothing.
    if (m_prompter->exec(&dialog) != QDialog::Accepted || dialog.plan().isEmpty())
        return;
    TSaveCursor cursor;
    applyPrices(*m_data, dialog.plan());
    // The cards that were changed are selected again after the write.
    dxDBGrid1->selectBookmarks(cards);
}

void TfmMainVestora::aPriceHistoryExecute() {
    // The history belongs to the current card, so an empty card table ends the command here.
    if (!priceHistoryReady() || m_data->tblCard->isEmpty())
        return;
    PriceHistoryDialog dialog(
        m_data->tblCardCard_Name->asString(),
        PriceHistory::history(m_data->ADOConnection, m_data->tblCard->bookmark()), this);
    m_prompter->exec(&dialog);
}

void TfmMainVestora::markTagsPrinted(const QList<PrintedTag> &tags) {
    // Marking is skipped without a word when the base keeps no history or the connection cannot be
    // written.
    if (!m_data->hasPriceHistory() || !m_data->ADOConnection->isWritable())
        return;
    try {
        PriceHistory::markPrinted(m_data->ADOConnection, tags);
    } catch (const DataError &e) {
        m_prompter->errorBox(
            this, QStringLiteral("Ценники напечатаны, но отметка о печати не записана: %1")
                      .arg(e.message()));
    }
}

// Gives an empty hash both when the base keeps no history and when reading it fails.
QHash<qint64, PriceChange> TfmMainVestora::lastPriceChanges() const {
    if (!m_data->hasPriceHistory())
        return {};
    try {
        return PriceHistory::lastChanges(m_data->ADOConnection);
    } catch (const DataError &) {
        // Tags then print without old prices rather than not at all.
        return {};
    }
}
