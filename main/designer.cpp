// The template designer command.
#include "mainwindow.h"

#include "designerprompts.h"
#include "designerwindow.h"
#include "prompter.h"
#include "report.h"

#include <QAction>

namespace {

// The names the program answers for every tag (see tagvalues.h), offered in the text editor.
const QStringList kNamedValues = {QStringLiteral("Организация"),
                                  QStringLiteral("Юридический адрес"), QStringLiteral("Стоимость"),
                                  QStringLiteral("РУБ"), QStringLiteral("КОП")};

// The designer's boxes, file dialogs and windows go through the window's prompter; its
// questions are message boxes run by the prompter too.
class PrompterPrompts : public DesignerPrompts {
public:
    explicit PrompterPrompts(Prompter *prompter)
        : m_prompter(prompter) {}

    void error(QWidget *parent, const QString &text) override {
        m_prompter->error(parent, text, QStringLiteral("Ошибка"));
    }
    QString openFileName(QWidget *parent, const QString &title, const QString &filter,
                         const QString &folder) override {
        return m_prompter->openFileName(parent, title, filter, folder, {});
    }
    QString saveFileName(QWidget *parent, const QString &title, const QString &filter,
                         const QString &suggested) override {
        return m_prompter->saveFileName(parent, title, filter, QStringLiteral("frf"), suggested);
    }
    int exec(QDialog *dialog) override { return m_prompter->exec(dialog); }

private:
    Prompter *m_prompter;
};

} // namespace

void TfmMainVestora::initDesigner() {
    connectCommand(aDesignerReport, &TfmMainVestora::aDesignerReportExecute);
    aDesignerReport->setEnabled(true);
}

void TfmMainVestora::aDesignerReportExecute() {
    // The designer edits frReport itself: the template loaded last, under its own file name,
    // and whatever is edited stays in the report when the window closes, saved or not.
    PrompterPrompts prompts(m_prompter);
    DesignerWindow frDesigner(*report(), &prompts, this);
    frDesigner.setTemplateFolder(templateFolder());
    if (m_files.perUser())
        frDesigner.setSaveFolder(m_files.shippedTemplateFolder(), m_files.userTemplateFolder());
    frDesigner.setNamedValues(kNamedValues);
    m_prompter->exec(&frDesigner);
}
