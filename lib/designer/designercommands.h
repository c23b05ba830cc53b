#pragma once

#include "designerdocument.h"

#include <QUndoCommand>

// Undo commands of the designer. Each holds the values before and after, so undo gives back
// the identical document.
class DesignerCommand : public QUndoCommand {
public:
    DesignerCommand(DesignerDocument *document, const QString &text)
        : QUndoCommand(text)
        , m_document(document) {}

protected:
    ReportDocument &doc() { return m_document->editable(); }
    void changed(const QList<ObjectRef> &selection) {
        m_document->documentChanged();
        m_document->setSelection(selection);
    }
    DesignerDocument *m_document;
};

// Puts objects in at their places (in ascending order) or takes them out.
class InsertObjectsCommand : public DesignerCommand {
public:
    struct Entry {
        ObjectRef ref;
        ReportObject object;
    };
    InsertObjectsCommand(DesignerDocument *document, const QString &text, QList<Entry> entries,
                         bool insert);
    void redo() override;
    void undo() override;

private:
    void put();
    void take();
    QList<Entry> m_entries;
    bool m_insert;
};

// Gives objects new values: moves, sizes, properties.
class ChangeObjectsCommand : public DesignerCommand {
public:
    ChangeObjectsCommand(DesignerDocument *document, const QString &text, QList<ObjectRef> refs,
                         QList<ReportObject> before, QList<ReportObject> after, int mergeId);
    void redo() override { apply(m_after); }
    void undo() override { apply(m_before); }
    int id() const override { return m_mergeId; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    void apply(const QList<ReportObject> &values);
    QList<ObjectRef> m_refs;
    QList<ReportObject> m_before, m_after;
    int m_mergeId;
};

// Replaces one page as a whole: page setup, bands, drawing order.
class ChangePageCommand : public DesignerCommand {
public:
    ChangePageCommand(DesignerDocument *document, const QString &text, int page, ReportPage before,
                      ReportPage after, int mergeId = -1, QList<ObjectRef> selection = {});
    void redo() override;
    void undo() override;
    int id() const override { return m_mergeId; }
    bool mergeWith(const QUndoCommand *other) override;

private:
    int m_page;
    ReportPage m_before, m_after;
    int m_mergeId;
    QList<ObjectRef> m_selection;
};

// Replaces the list of pages: pages added or taken out, with the sub-reports that point at them.
class PagesCommand : public DesignerCommand {
public:
    PagesCommand(DesignerDocument *document, const QString &text, QList<ReportPage> before,
                 QList<ReportPage> after, int pageBefore, int pageAfter);
    void redo() override { apply(m_after, m_pageAfter); }
    void undo() override { apply(m_before, m_pageBefore); }

private:
    void apply(const QList<ReportPage> &pages, int current);
    QList<ReportPage> m_before, m_after;
    int m_pageBefore, m_pageAfter;
};

class VariablesCommand : public DesignerCommand {
public:
    VariablesCommand(DesignerDocument *document, QList<TemplateVariable> before,
                     QList<TemplateVariable> after);
    void redo() override { apply(m_after); }
    void undo() override { apply(m_before); }

private:
    void apply(const QList<TemplateVariable> &variables);
    QList<TemplateVariable> m_before, m_after;
};
