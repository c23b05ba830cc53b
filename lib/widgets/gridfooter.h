#pragma once

#include <QWidget>
#include <functional>

class QTableView;

// A footer line under a table view with one cell per column, aligned with the columns as they
// are resized and scrolled. The texts come from a callback, read when painting.
class GridFooter : public QWidget {
    Q_OBJECT
public:
    GridFooter(QTableView *view, std::function<QString(int column)> text,
               QWidget *parent = nullptr);

    QString text(int column) const { return m_text(column); }
    // The footer cell of a column, in footer coordinates.
    QRect cellRect(int column) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTableView *m_view;
    std::function<QString(int)> m_text;
};
