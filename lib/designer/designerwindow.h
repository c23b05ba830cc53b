#pragma once

#include <QDialog>
#include <QStringList>

#ifndef Q_MOC_RUN
#include "designercanvas.h"
#include "designerdocument.h"
#endif

class DesignerData;
class DesignerPrompts;
class FieldList;
class PropertyPanel;
class Ruler;
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QTabBar;
class QToolBar;
class Report;

// The template designer: a modal window over a report, edited in place. What the report's
// texts can name besides its data fields (the caller's named values) is handed in as a list.
class DesignerWindow : public QDialog {
    Q_OBJECT

public:
    // prompts must outlive the window.
    DesignerWindow(Report &report, DesignerPrompts *prompts, QWidget *parent = nullptr);
    ~DesignerWindow() override;

    void setTemplateFolder(const QString &folder);
    // A folder the user cannot write (shipped templates): what would be saved there goes
    // under the same name into saveFolder instead.
    void setSaveFolder(const QString &readOnlyFolder, const QString &saveFolder);
    void setNamedValues(const QStringList &names);
    // The program's fields and sample tag; data must outlive the window.
    void setData(DesignerData *data);
    // The label stock presets; by default LabelPresets.json beside the program.
    void setLabelPresetsFile(const QString &path) { m_labelPresetsFile = path; }

    DesignerDocument *document() { return &m_document; }
    DesignerCanvas *canvas() const { return m_canvas; }
    PropertyPanel *propertyPanel() const { return m_panel; }
    FieldList *fieldList() const { return m_fields; }
    Ruler *ruler(Qt::Orientation orientation) const {
        return orientation == Qt::Horizontal ? m_topRuler : m_leftRuler;
    }
    QComboBox *gridBox() const { return m_gridBox; }
    QAction *action(const QString &objectName) const; // every command has an object name

    // Commands; each returns false when it was cancelled or failed.
    bool newDocument();
    bool newFromTemplate();
    bool openDocument();
    bool save();
    bool saveAs();
    bool saveAsTemplate();
    void preview();
    void editText();
    void editVariables();
    void pageSetup();
    void labelSetup();
    void cut();
    void copy();
    void paste();
    void deleteSelection();
    void selectAll();
    void addBand(BandKind kind);
    // Even gaps between three or more objects, the outer ones staying.
    void distribute(Qt::Orientation orientation);
    // The selection as one block in the middle of its band (the tag).
    void centreOnTag(Qt::Orientation orientation);
    void showContextMenu(const QPoint &globalPos);
    // Asks about unsaved changes; true when the caller may go on.
    bool maybeSave();

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QAction *addAction(QMenu *menu, const QString &name, const QString &text,
                       const QKeySequence &shortcut, const std::function<void()> &run,
                       const QString &icon = {});
    void createActions(QMenuBar *bar);
    void createPalette(QWidget *parent);
    void updateTitle();
    void updateActions();
    void updatePages();
    void updateFields();
    bool writeTo(const QString &path);
    QString savePath(const QString &path) const;
    QString chooseSavePath(const QString &title, const QString &suggested);
    QList<ObjectRef> selection() const { return m_document.selection(); }

    DesignerDocument m_document;
    DesignerPrompts *m_prompts;
    QStringList m_namedValues;
    QString m_readOnlyFolder;
    QString m_saveFolder;
    QString m_labelPresetsFile;
    DesignerCanvas *m_canvas = nullptr;
    PropertyPanel *m_panel = nullptr;
    FieldList *m_fields = nullptr;
    Ruler *m_topRuler = nullptr;
    Ruler *m_leftRuler = nullptr;
    QComboBox *m_gridBox = nullptr;
    QLabel *m_sampleLabel = nullptr;
    QTabBar *m_pages = nullptr;
    QToolBar *m_toolBar = nullptr;
    QToolBar *m_palette = nullptr;
    QComboBox *m_zoomBox = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QLabel *m_selectionLabel = nullptr;
    QHash<QString, QAction *> m_actions;
    QHash<int, QAction *> m_toolActions;
};
