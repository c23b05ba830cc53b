#pragma once

#include <QDialog>

class QProgressBar;

// Small window with one progress bar, shown while a long command walks the journal.
class TProgressFormUsers : public QDialog {
public:
    TProgressFormUsers();
    QProgressBar *ProgressBar1;
};

// Scoped progress window: shown on construction, gone on every exit of the scope.
class TPauseProgress {
public:
    TPauseProgress(int count, const QString &caption);
    ~TPauseProgress();
    TPauseProgress(const TPauseProgress &) = delete;
    TPauseProgress &operator=(const TPauseProgress &) = delete;

    void SetPosition(int step);
    TProgressFormUsers *form() const { return m_form; }

private:
    TProgressFormUsers *m_form;
};
