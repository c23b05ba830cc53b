#pragma once

#include "prompter.h"

#include <QDialog>
#include <QQueue>
#include <QStringList>
#include <functional>

// Answers the window's questions from queues and records what was shown.
class TestPrompter : public Prompter {
public:
    struct Shown {
        QString kind; // "error", "question", "questionWithCancel", "errorBox"
        QString text;
        QString caption;
        bool defaultNo = false; // questions whose Enter means No
    };

    QList<Shown> shown;
    QQueue<bool> answers; // for questions; an empty queue answers No
    // For Yes/No/Cancel questions; an empty queue answers No (the edit is dropped, as the
    // window did before it asked).
    QQueue<Answer> threeWayAnswers;
    QQueue<QString> openFiles; // for open dialogs; empty = cancelled
    QQueue<QString> saveFiles; // for save dialogs; empty = cancelled
    // Runs a modal window instead of exec(): return the dialog's result.
    std::function<int(QDialog *)> onExec;
    QStringList dialogTitles;

    void error(QWidget *, const QString &text, const QString &caption) override {
        shown.append({"error", text, caption});
    }
    bool question(QWidget *, const QString &text, const QString &caption, Icon,
                  bool defaultNo) override {
        shown.append({"question", text, caption, defaultNo});
        return answers.isEmpty() ? false : answers.dequeue();
    }
    Answer questionWithCancel(QWidget *, const QString &text, const QString &caption) override {
        shown.append({"questionWithCancel", text, caption});
        return threeWayAnswers.isEmpty() ? Answer::No : threeWayAnswers.dequeue();
    }
    // An empty text is an abort the user has already been told of: nothing is shown.
    void errorBox(QWidget *, const QString &text) override {
        if (!text.isEmpty())
            shown.append({"errorBox", text, {}});
    }
    QString openFileName(QWidget *, const QString &title, const QString &, const QString &,
                         const QString &) override {
        dialogTitles.append(title);
        return openFiles.isEmpty() ? QString() : openFiles.dequeue();
    }
    QString saveFileName(QWidget *, const QString &title, const QString &, const QString &,
                         const QString &) override {
        dialogTitles.append(title);
        return saveFiles.isEmpty() ? QString() : saveFiles.dequeue();
    }
    int exec(QDialog *dialog) override { return onExec ? onExec(dialog) : QDialog::Rejected; }

    QStringList texts(const QString &kind) const {
        QStringList out;
        for (const Shown &s : shown)
            if (s.kind == kind)
                out.append(s.text);
        return out;
    }
};
