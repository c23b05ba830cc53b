#pragma once

#include <QFrame>
#include <QStringList>
#include <functional>

class QListView;
class QStringListModel;

// The drop-down list of a column filter: "(Все)", then the column's values. A click or Enter
// on an entry chooses it; Esc or a click anywhere outside closes the list choosing nothing.
class FilterPopup : public QFrame {
    Q_OBJECT
public:
    static const QString allValues;
    static const QString blankValue;

    // values: the filter texts, an empty one shown as "(Пустые)". filtered: whether a filter
    // is on, current: its value.
    FilterPopup(const QStringList &values, bool filtered, const QString &current,
                QWidget *parent = nullptr);

    QListView *list() const { return m_list; }
    // The texts as listed, "(Все)" first.
    QStringList shownTexts() const;
    // The listed row of a shown text, -1 when absent.
    int rowOf(const QString &shown) const;

Q_SIGNALS:
    // "(Все)" chosen: allValues is true and value empty.
    void chosen(bool allValues, const QString &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void choose(int row);

    QStringList m_values;
    QStringListModel *m_model;
    QListView *m_list;
};
