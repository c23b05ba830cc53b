/*
 * Keeps the per-row arrays of GridFigures in step with the grid's rows. reset sizes them with
 * every row uncounted, insertRows adds uncounted rows with zero parts, and eraseRows takes rows'
 * parts out of the count and sums before it removes their slots.
 */
#include "gridfigures.h"

void GridFigures::reset(size_t rows, size_t sums) {
    m_counted.assign(rows, 0);
    m_parts.assign(sums, std::vector<qint64>(rows, 0));
    m_sums.assign(sums, 0);
    m_count = 0;
}

void GridFigures::insertRows(size_t at, size_t count) {
    m_counted.insert(m_counted.begin() + qsizetype(at), count, 0);
    for (auto &parts : m_parts)
        parts.insert(parts.begin() + qsizetype(at), count, 0);
}

void GridFigures::eraseRows(size_t begin, size_t end) {
    // Rows go uncounted first, so the figures lose their parts.
    for (size_t row = begin; row < end; ++row)
        drop(row);
    // Erased only after the drop loop, because drop indexes m_counted and m_parts by the old row
    // numbers.
    m_counted.erase(m_counted.begin() + qsizetype(begin), m_counted.begin() + qsizetype(end));
    for (auto &parts : m_parts)
        parts.erase(parts.begin() + qsizetype(begin), parts.begin() + qsizetype(end));
}
