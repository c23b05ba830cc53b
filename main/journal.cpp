// What the window does while the journal is edited: defaults, time stamps, remembered group
// and unit, insert, delete, refresh and the multi-select toggle.
#include "basedata.h"
#include "commands.h"
#include "journalgrid.h"
#include "mainwindow.h"
#include "progressform.h"
#include "prompter.h"
#include "servis.h"

#include <QAction>
#include <QLocale>

namespace {

// The question names this many cards at most; a list of thousands would not fit a screen.
constexpr int kNamedCards = 20;

// "… и ещё 1 карточку", "… и ещё 3 карточки", "… и ещё 25 карточек".
QString moreCards(int n) {
    const int tens = n % 100;
    const int ones = n % 10;
    const char *word = (tens >= 11 && tens <= 14) ? "карточек"
                       : ones == 1                ? "карточку"
                       : (ones >= 2 && ones <= 4) ? "карточки"
                                                  : "карточек";
    return QStringLiteral("… и ещё %1 %2")
        .arg(QLocale(QLocale::Russian).toString(n), QString::fromUtf8(word));
}

} // namespace

void TfmMainVestora::tblCardNewRecord(Table &) {
    m_data->tblCardCard_Name->setAsString("Наименование");
    m_data->tblCardCard_Group->setAsString(ReadString("DEFAULT GROUP", "Группа"));
    m_data->tblCardCard_Unit->setAsString(ReadString("DEFAULT UNIT", "шт."));
    m_data->tblCardTag->setAsInteger(1);
}

void TfmMainVestora::tblCardBeforePost(Table &) {
    m_data->checkCardPrice([this](const QString &question) {
        return m_prompter->question(this, question, "Предупреждение", Prompter::Icon::Exclamation,
                                    true);
    });
    m_data->tblCardDateChange->setAsDateTime(QDateTime::currentDateTime());
}

void TfmMainVestora::tblCardAfterPost(Table &) {
    WriteString("DEFAULT GROUP", m_data->tblCardCard_Group->asString());
    WriteString("DEFAULT UNIT", m_data->tblCardCard_Unit->asString());
    RefreshGroupList();
    m_data->tblCard->refresh();
}

void TfmMainVestora::dxBarDBNavInsert1Click() {
    dxDBGrid1->clearSelection();
    m_data->tblCard->append();
}

void TfmMainVestora::dxBarDBNavDelete1Click() {
    TSaveCursor cursor;
    Table *card = m_data->tblCard;
    QString message;
    const int count = dxDBGrid1->selectedCount();
    if (count < 2) {
        message = "\nУдалить [" + m_data->tblCardCard_Name->asString() + "] ?\n";
    } else {
        QString names;
        {
            // The grid and the card pane do not follow the walk; the progress bar does.
            struct Suspend {
                Table *t;
                ~Suspend() { t->enableControls(); }
            } suspend{card};
            card->disableControls();
            TPauseProgress progress(count, "Обработка данных...");
            const int named = std::min(count, kNamedCards);
            for (int i = 0; i < named; ++i) {
                card->gotoBookmark(dxDBGrid1->selectedRow(i));
                if (GreaterThanBlank(names))
                    names += ", ";
                names += m_data->tblCardCard_Name->asString();
                progress.SetPosition(i);
            }
            // The walk ends on the last selected card, named or not.
            if (count > named) {
                card->gotoBookmark(dxDBGrid1->selectedRow(count - 1));
                progress.SetPosition(count - 1);
                names += "\n" + moreCards(count - named);
            }
        }
        repaint();
        message = "ВНИМАНИЕ! Удалить записи :\n" + names + " ?";
    }
    // Enter must not delete: the question's default answer is No.
    if (m_prompter->question(this, message, "Предупреждение", Prompter::Icon::Exclamation, true)) {
        if (dxDBGrid1->selectedCount() < 2)
            card->remove();
        else
            dxDBGrid1->deleteSelection();
    }
    card->refresh();
}

void TfmMainVestora::dxBarDBNavRefresh1Click() {
    if (!confirmUnsavedCard())
        return;
    TSaveCursor cursor;
    reopenJournal();
}

void TfmMainVestora::dxMultiSelectClick() {
    dxDBGrid1->setMultiSelect(m_actions->dxMultiSelect->isChecked());
    dxDBGrid1->update();
}

void TfmMainVestora::FormStorageRestorePlacement() {
    dxMultiSelectClick();
}

void TfmMainVestora::aSelectAllExecute() {
    if (!m_actions->dxMultiSelect->isChecked()) {
        const QSignalBlocker block(m_actions->dxMultiSelect);
        m_actions->dxMultiSelect->setChecked(true);
        dxMultiSelectClick();
    }
    dxDBGrid1->selectAll();
}
