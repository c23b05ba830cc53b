/*
 * Lists the allValues entry followed by each filter value, an empty one shown as blankValue, in a
 * list view over a string model; row 0 means all and row i means m_values[i-1]. Clicking or
 * activating an entry closes the popup and emits chosen; Esc closes without emitting.
 * WA_DeleteOnClose deletes the popup after any close.
 */
#include "filterpopup.h"

#include <QKeyEvent>
#include <QListView>
#include <QStringListModel>
#include <QVBoxLayout>

const QString FilterPopup::allValues = QStringLiteral("(Все)");
const QString FilterPopup::blankValue = QStringLiteral("(Пустые)");

FilterPopup::FilterPopup(const QStringList &values, bool filtered, const QString &current,
                         QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_values(values)
    , m_model(new QStringListModel(this))
    , m_list(new QListView(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    QStringList shown;
    shown.reserve(values.size() + 1);
    shown.append(allValues);
    int currentRow = 0;
    for (qsizetype i = 0; i < values.size(); ++i) {
        shown.append(values[i].isEmpty() ? blankValue : values[i]);
        // Example: values {"A", "", "B"}, filtered, current "B" gives currentRow 3. Unfiltered
        // keeps row 0, and for duplicates the last match wins.
        if (filtered && values[i] == current)
            currentRow = int(i) + 1;
    }
    m_model->setStringList(shown);
    // A model, not an item widget: a list of 100,000 values opens at once.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameStyle(QFrame::NoFrame);
    m_list->setModel(m_model);
    m_list->setCurrentIndex(m_model->index(currentRow));
    // Esc is caught here before the list handles it.
    m_list->installEventFilter(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_list);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { choose(index.row()); });
    connect(m_list, &QListView::activated, this,
            [this](const QModelIndex &index) { choose(index.row()); });
    setFocusProxy(m_list);
}

QStringList FilterPopup::shownTexts() const {
    return m_model->stringList();
}

int FilterPopup::rowOf(const QString &shown) const {
    // The match is on shown text, so a blank value is found by blankValue.
    return int(m_model->stringList().indexOf(shown));
}

void FilterPopup::choose(int row) {
    // There are values.size() + 1 rows, so row values.size() is still valid.
    if (row < 0 || row > m_values.size())
        return;
    const bool all = row == 0;
    const QString value = all ? QString() : m_values[row - 1];
    // value is copied before close, and the deletion scheduled by WA_DeleteOnClose happens later,
    // so emitting after close is still done by a live object.
    close();
    Q_EMIT chosen(all, value);
}

void FilterPopup::keyPressEvent(QKeyEvent *event) {
    if (event->matches(QKeySequence::Cancel)) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

bool FilterPopup::eventFilter(QObject *watched, QEvent *event) {
    // The list would keep Esc to itself.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
        close();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}
