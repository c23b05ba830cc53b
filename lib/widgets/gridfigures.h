#pragma once

#include <QtGlobal>
#include <vector>

// The footer's figures of a grid: how many rows are counted and the sum of each summed column
// over them. Each row's part is kept, so a row that changes, goes or stops being counted moves
// the figures by its own part alone.
class GridFigures {
public:
    // rows rows, none counted; sums summed columns.
    void reset(size_t rows, size_t sums);
    // count new rows at row at, not counted.
    void insertRows(size_t at, size_t count);
    void eraseRows(size_t begin, size_t end);

    // The row's part: counted or not, and its value in summed column i as valueOf(i) (asked
    // only for a counted row).
    template <typename ValueOf> void set(size_t row, bool counted, ValueOf valueOf) {
        m_count += int(counted) - int(m_counted[row]);
        m_counted[row] = counted;
        for (size_t i = 0; i < m_sums.size(); ++i) {
            qint64 &part = m_parts[i][row];
            const qint64 now = counted ? valueOf(i) : 0;
            m_sums[i] += now - part;
            part = now;
        }
    }
    void drop(size_t row) {
        set(row, false, [](size_t) { return qint64(0); });
    }

    int count() const { return m_count; }
    qint64 sum(size_t i) const { return m_sums[i]; }

private:
    std::vector<char> m_counted;              // per row
    std::vector<std::vector<qint64>> m_parts; // per summed column, per row
    std::vector<qint64> m_sums;               // per summed column
    int m_count = 0;
};
