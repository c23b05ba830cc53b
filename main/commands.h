#pragma once

#include <functional>

class Prompter;
class QAction;
class QWidget;

// How the window runs its commands: an error that reaches the command's end is shown in the
// application's error box and the program carries on.
class CommandRunner {
public:
    CommandRunner(QWidget *window, Prompter *prompter);

    void run(const std::function<void()> &command) const;
    // The action's trigger runs the command.
    void connect(QAction *action, std::function<void()> command) const;

private:
    QWidget *m_window;
    Prompter *m_prompter;
};
