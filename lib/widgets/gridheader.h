#pragma once

#include <QHeaderView>

class GridProxy;

// Column header of the journal grid: shows every sort key (arrow, and its place when there are
// several) and a filter drop-down button at the right of each section.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    GridHeader(GridProxy *proxy, QWidget *parent = nullptr);

    // The filter button of a section, in header coordinates.
    QRect filterButtonRect(int logicalIndex) const;

Q_SIGNALS:
    void filterButtonClicked(int logicalIndex);
    // A click on a section outside its filter button, with the keys held.
    void sortClicked(int logicalIndex, Qt::KeyboardModifiers modifiers);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    QRect buttonRect(const QRect &section) const;

    GridProxy *m_proxy;
    bool m_buttonPressed = false;
    Qt::KeyboardModifiers m_releaseModifiers;
};
