#pragma once

#include <QHeaderView>

class GridProxy;

// Column header of the journal grid: shows every sort key (arrow, and its place when there are
// several) and a filter drop-down button at the right of each section, drawn active while the
// column has a filter. Caption, arrow, place and button each have their own part of the
// section; a caption that does not fit is elided, never drawn under the marks.
class GridHeader : public QHeaderView {
    Q_OBJECT
public:
    GridHeader(GridProxy *proxy, QWidget *parent = nullptr);

    // Where the parts of a section go, in header coordinates; empty rects for marks not shown.
    struct SectionLayout {
        QRect caption;
        QRect arrow;
        QRect place;
        QRect button;
    };
    SectionLayout sectionLayout(int logicalIndex) const;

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
    SectionLayout layoutIn(const QRect &section, int logicalIndex) const;
    QFont placeFont() const;

    GridProxy *m_proxy;
    bool m_buttonPressed = false;
    Qt::KeyboardModifiers m_releaseModifiers;
};
