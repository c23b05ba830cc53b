#include "otherchanges.h"

#include "basedata.h"
#include "dataerror.h"
#include "journalgrid.h"
#include "mainwindow.h"

#include <QApplication>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>

namespace {

const QString kNotice = QStringLiteral("Данные обновлены другим пользователем");

QList<Table *> tablesOf(BaseData *data) {
    return {data->tblCountry,  data->tblContragent, data->tblMark,
            data->tblMaterial, data->tblRazmer,     data->tblCard};
}

// False while the user is in the middle of something: an edit, a modal window, a command.
bool idle(TfmMainVestora *window) {
    for (Table *table : tablesOf(window->data()))
        if (table->state() == Table::Edit || table->state() == Table::Insert)
            return false;
    return !QApplication::activeModalWidget() && !QApplication::activePopupWidget() &&
           !QApplication::overrideCursor();
}

class Rereader : public QObject {
public:
    explicit Rereader(TfmMainVestora *window)
        : QObject(window)
        , m_window(window) {
        m_retry.setSingleShot(true);
        m_retry.setInterval(1000);
        connect(&m_retry, &QTimer::timeout, this, &Rereader::tryNow);
    }

    void changed() {
        if (m_pending)
            return;
        m_pending = true;
        // At the next idle moment: after the event that brought the news.
        QTimer::singleShot(0, this, &Rereader::tryNow);
    }

private:
    void tryNow() {
        if (!m_pending)
            return;
        if (!idle(m_window)) {
            m_retry.start();
            return;
        }
        m_pending = false;
        BaseData *data = m_window->data();
        if (!data->ADOConnection->isConnected() || !data->tblCard->isOpen())
            return;
        JournalGrid *grid = m_window->journalGrid();
        const QList<Table::Bookmark> selected = grid->selectedBookmarks();
        try {
            for (Table *table : tablesOf(data))
                if (table->isOpen())
                    table->refresh(); // keeps the current record by its bookmark
            m_window->RefreshGroupList();
        } catch (const DataError &) {
            // Read again at the user's next command, which tells what is wrong.
            return;
        }
        grid->selectBookmarks(selected);
        QStatusBar *bar = m_window->statusBar();
        bar->show();
        bar->showMessage(kNotice, 5000);
    }

    TfmMainVestora *m_window;
    QTimer m_retry;
    bool m_pending = false;
};

} // namespace

void watchOtherChanges(TfmMainVestora *window) {
    auto *rereader = new Rereader(window);
    Connection *connection = window->data()->ADOConnection;
    QObject::connect(connection, &Connection::changedByOthers, rereader, &Rereader::changed);
    // The status bar shows only while it has something to say.
    QStatusBar *bar = window->statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    bar->hide();
    QObject::connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString &text) {
        if (text.isEmpty())
            bar->hide();
    });
    connection->watchOthers(true);
}
