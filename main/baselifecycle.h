#pragma once

#include <QString>
#include <QStringList>

class BaseData;
class Prompter;
class TfmMainVestora;

// The window's base lifecycle: which base it works on (open, new, save as, a failed open going
// back to the base in use), the organisation read with every open, the goods-group list and
// the caption. The window's handlers of these commands call it.
class BaseLifecycle {
public:
    // commandLineBase: the base path given on the command line (already unquoted), or empty.
    BaseLifecycle(TfmMainVestora *window, const QString &commandLineBase);

    void OpenBase(const QString &path);
    void dxBaseOpenClick();
    void dxBaseNewClick();
    void aBaseSaveAsExecute();
    void RefreshGroupList();
    QString MainCaption() const;
    bool CopyBaseFile(const QString &source, const QString &destination);
    bool confirmUnsavedCard();
    void reopenJournal();

    const QStringList &groupList() const { return m_groupList; }
    bool terminationRequested() const { return m_terminationRequested; }

    // The path of the base in use; the organisation's name and legal address.
    QString CurrentBasePath;
    QString FirmName;
    QString FirmAddress;
    // Dialog file names remembered between runs (stored properties of the window).
    QString openDialogFileName;
    QString saveDialogFileName;

private:
    Prompter *prompter() const;
    BaseData *data() const;
    void connectionFailure();
    bool confirmTarget(const QString &chosen);
    void returnToBase(const QString &previous, const QString &why, bool reconnect);
    QString chooseBaseToWrite(const QString &title);

    TfmMainVestora *m_window;
    QStringList m_groupList;
    bool m_firstOpenBase = true;
    bool m_terminationRequested = false;
};
