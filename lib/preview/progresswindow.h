#pragma once

#include "progress.h"

#include <QString>

#include <functional>

class QWidget;

// Runs work, handing it a progress callback. A window with a bar and a cancel button appears
// only when the run lasts longer than a moment. Gives false when the user cancelled.
bool runWithProgress(QWidget *parent, const QString &caption,
                     std::function<void(ProgressCallback)> work);
