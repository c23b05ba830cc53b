/*
 * A fixed-size dialog with one progress bar, centred on the primary screen, and a scoped wrapper
 * that shows it under a busy cursor with the bar's maximum set to a step count, then removes both
 * on destruction. Callers move the bar with SetPosition.
 */
#include "progressform.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>

TProgressFormUsers::TProgressFormUsers()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , ProgressBar1(new QProgressBar(this)) {
    setObjectName("ProgressFormUsers");
    setWindowTitle("Обработка данных");
    setFixedSize(421, 48);
    ProgressBar1->setGeometry(15, 8, 394, 30);
    ProgressBar1->setRange(0, 100);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TPauseProgress::TPauseProgress(int count, const QString &caption)
    : m_form(new TProgressFormUsers) {
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_form->setWindowTitle(caption);
    m_form->ProgressBar1->setValue(0);
    m_form->ProgressBar1->setMaximum(count);
    m_form->show();
    // repaint draws at once instead of waiting for the event loop, which does not run while a long
    // command holds the thread.
    m_form->repaint();
}

TPauseProgress::~TPauseProgress() {
    QGuiApplication::restoreOverrideCursor();
    m_form->hide();
    m_form->close();
    delete m_form;
}

void TPauseProgress::SetPosition(int step) {
    m_form->ProgressBar1->setValue(step);
    m_form->ProgressBar1->repaint();
}
