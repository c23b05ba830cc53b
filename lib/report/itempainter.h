#pragma once

#include "preparedreport.h"

class QPainter;

// Paints one built page so that it fills target (painter's logical coordinates): the one
// painting path of the preview, the printer and PDF. Millimetres become device units here and
// nowhere before.
void paintItems(const PreparedReport::Page &page, const QList<TextStyle> &styles, QPainter *painter,
                const QRectF &target);
