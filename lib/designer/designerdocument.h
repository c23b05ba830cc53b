#pragma once

// moc cannot read the C++20 library headers these pull in; it needs none of their types.
#ifndef Q_MOC_RUN
#include "objectproperty.h"
#include "objectref.h"
#include "reportdocument.h"
#endif

#include <QObject>
#include <QUndoStack>

#include <functional>

class DesignerData;
class Report;

enum class Alignment { Left, HCenter, Right, Top, VCenter, Bottom };
enum class SizeMatch { Width, Height, Both };

// The designer's document: the report being edited (the caller's, edited in place, so it keeps
// every change when the designer closes), its undo stack, its file and the template folder.
// Every edit goes through an undo command; the selection and the current page and band are
// view state shared by the canvas and the panels and are not undone.
class DesignerDocument : public QObject {
    Q_OBJECT

public:
    // An empty report gets one blank page and stays untitled.
    explicit DesignerDocument(Report &report, QObject *parent = nullptr);

    Report &report() const { return m_report; }
    const ReportDocument &document() const;
    QUndoStack *undoStack() { return &m_undo; }

    // Files.
    QString fileName() const;
    bool isUntitled() const { return fileName().isEmpty(); }
    QString displayName() const; // file name without folder, or the untitled name
    bool isModified() const { return !m_undo.isClean(); }
    QString templateFolder() const { return m_templateFolder; }
    void setTemplateFolder(const QString &folder) { m_templateFolder = folder; }
    // What the program says about the printed data; may be null, must outlive the document.
    DesignerData *data() const { return m_data; }
    void setData(DesignerData *data) { m_data = data; }
    // A4, one master data band over the report's first data source, untitled.
    void newDocument();
    // The report keeps what it held when reading fails.
    bool open(const QString &path, QString *error);
    // A template's content as a new untitled document.
    bool openAsNew(const QString &path, QString *error);
    bool save(const QString &path, QString *error);
    // Writes the document elsewhere; the document keeps its own file and modified state.
    bool saveCopy(const QString &path, QString *error) const;
    static ReportPage blankPage(const QString &dataSource);

    // Reading.
    const ReportObject *object(const ObjectRef &ref) const;
    const ReportBand *band(int page, int band) const;
    QList<ObjectRef> objectsOf(int page, int band) const;

    // View state.
    int currentPage() const { return m_currentPage; }
    void setCurrentPage(int page);
    int currentBand() const { return m_currentBand; } // -1 for none
    void setCurrentBand(int band);
    QList<ObjectRef> selection() const { return m_selection; }
    void setSelection(const QList<ObjectRef> &selection);

    // Edits. Objects first get names not used yet; the inserted objects are selected.
    QList<ObjectRef> insertObjects(int page, int band, const QList<ReportObject> &objects);
    void removeObjects(const QList<ObjectRef> &refs);
    // Replaces objects by new values; commands with the same merge id over the same objects
    // fold into one undo step (-1: never).
    void changeObjects(const QList<ObjectRef> &refs, const QList<ReportObject> &after,
                       const QString &text, int mergeId = -1);
    void moveObjects(const QList<ObjectRef> &refs, Mm dx, Mm dy, bool merge = false);
    void resizeObjects(const QList<ObjectRef> &refs, Mm dw, Mm dh, bool merge = false);
    // Objects without the property are left alone; false when none took the value.
    bool setProperty(const QList<ObjectRef> &refs, ObjectProperty property, const QVariant &value);
    // Lines the objects up with the first of them / gives them its size.
    void align(const QList<ObjectRef> &refs, Alignment alignment);
    void matchSize(const QList<ObjectRef> &refs, SizeMatch match);
    // One new group for the objects of one band (false for fewer than two); empty ungroups.
    bool group(const QList<ObjectRef> &refs);
    void ungroup(const QList<ObjectRef> &refs);
    void setLocked(const QList<ObjectRef> &refs, bool locked);
    // The objects with every other member of their groups on the same page and band.
    QList<ObjectRef> withGroups(const QList<ObjectRef> &refs) const;
    // False with the reason when the name is empty or another object has it.
    bool renameObject(const ObjectRef &ref, const QString &name, QString *error);
    // Even gaps between three or more objects of one band, the outermost two staying.
    void distribute(const QList<ObjectRef> &refs, Qt::Orientation orientation);
    // The objects as one block in the middle of their band, which is bandWidth wide.
    void centreInBand(const QList<ObjectRef> &refs, Qt::Orientation orientation, Mm bandWidth);
    void bringToFront(const QList<ObjectRef> &refs);
    void sendToBack(const QList<ObjectRef> &refs);
    // Moves objects into another band of the same page (kept at the given geometry).
    void moveToBand(const QList<ObjectRef> &refs, int band, const QList<ReportObject> &after);

    void addBand(int page, const ReportBand &band);
    void removeBand(int page, int band);
    // Band settings (kind, name, height, data source, split); its objects stay.
    void changeBand(int page, int band, const ReportBand &settings, bool merge = false);
    // Paper, orientation, margins and columns; the bands stay.
    void setPageSetup(int page, const ReportPage &setup);
    // The page laid out for label stock: its setup and the master data band's height, one step.
    void setLabelSetup(int page, const ReportPage &setup);
    // show: the new page becomes the current one.
    int addPage(const ReportPage &page, bool show = true);
    void removePage(int page);
    // A sub-report object in the band and a new page it shows.
    ObjectRef insertSubReport(int page, int band, const ReportObject &frame);
    void setVariables(const QList<TemplateVariable> &variables);

    // Clipboard form of objects: a template holding them in one band.
    QByteArray copyObjects(const QList<ObjectRef> &refs) const;
    // Pasted objects land where they were copied from; over an identical one they shift by
    // offset so they can be seen. Empty when bytes hold no objects.
    QList<ObjectRef> pasteObjects(int page, int band, const QByteArray &bytes, Mm offset);
    static QString mimeType();

Q_SIGNALS:
    void changed();
    void selectionChanged();
    void currentPageChanged();
    void fileNameChanged();
    void modifiedChanged(bool modified);

private:
    friend class DesignerCommand;

    ReportDocument &editable();
    void documentChanged();
    void resetHistory();
    void editObjects(const QList<ObjectRef> &refs, const QString &text, int mergeId,
                     const std::function<void(ReportObject &, const ReportObject &first)> &edit);
    void reorder(const QList<ObjectRef> &refs, bool toFront);

    Report &m_report;
    QUndoStack m_undo;
    QString m_templateFolder;
    DesignerData *m_data = nullptr;
    int m_currentPage = 0;
    int m_currentBand = -1;
    QList<ObjectRef> m_selection;
};
