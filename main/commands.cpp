#include "commands.h"

#include "dataerror.h"
#include "inifile.h"
#include "prompter.h"

#include <QAction>
#include <QWidget>

#include <stdexcept>

CommandRunner::CommandRunner(QWidget *window, Prompter *prompter)
    : m_window(window)
    , m_prompter(prompter) {}

void CommandRunner::run(const std::function<void()> &command) const {
    try {
        command();
    } catch (const DataError &e) {
        m_prompter->errorBox(m_window, e.message());
    } catch (const IniWriteError &e) {
        m_prompter->errorBox(m_window, e.message());
    } catch (const std::exception &e) {
        m_prompter->errorBox(m_window, QString::fromUtf8(e.what()));
    }
}

void CommandRunner::connect(QAction *action, std::function<void()> command) const {
    QObject::connect(action, &QAction::triggered, m_window,
                     [this, command = std::move(command)] { run(command); });
}
