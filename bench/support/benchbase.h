#pragma once

#include <QString>

// The generated base the journal benchmarks open: a copy of the empty base with reference lists
// and `cards` cards (valid EAN-13 codes, so print runs take them). Each card has one tag when
// oneTag, else one to three.
void makeBenchBase(const QString &emptyBase, const QString &path, int cards, bool oneTag = false);

// CPU time of this process so far (user and system), in milliseconds: on a busy machine the
// figures to compare.
qint64 processCpuMs();
