/*
 * Undo steps that edit the designer's document in place through doc() and then report through
 * changed(), which announces the change and sets the selection. Object commands address objects by
 * ObjectRef, so InsertObjectsCommand keeps its entries in an order that keeps those indexes valid.
 * Page and page-list commands swap whole stored copies. Each redo and undo only assigns stored
 * before or after values, so running them in the undo stack's order gives back the same document.
 * Change commands with a merge id other than -1 fold later edits of the same target into one step.
 */
#include "designercommands.h"

#include <algorithm>

InsertObjectsCommand::InsertObjectsCommand(DesignerDocument *document, const QString &text,
                                           QList<Entry> entries, bool insert)
    : DesignerCommand(document, text)
    , m_entries(std::move(entries))
    , m_insert(insert) {
    // Sorted by ref once here, so put can walk forwards and take backwards without sorting again.
    std::sort(m_entries.begin(), m_entries.end(),
              [](const Entry &a, const Entry &b) { return a.ref < b.ref; });
}

// A removal is the same command with m_insert false, so redo takes and undo puts back.
void InsertObjectsCommand::redo() {
    m_insert ? put() : take();
}

void InsertObjectsCommand::undo() {
    m_insert ? take() : put();
}

// Ascending order: every place is right once the ones before it are filled.
void InsertObjectsCommand::put() {
    // Example: with [a,b,c,d,e] and entries at 1 and 3, take removes d then b, giving [a,c,e]; put
    // inserts b at 1 and then d at 3, giving [a,b,c,d,e] again.
    QList<ObjectRef> refs;
    for (const Entry &entry : m_entries) {
        auto &objects = doc().pages[entry.ref.page].bands[entry.ref.band].objects;
        objects.insert(entry.ref.index, entry.object);
        refs.append(entry.ref);
    }
    // The inserted objects become the selection, which is how DesignerDocument::insertObjects
    // learns their refs.
    changed(refs);
}

// Descending order, so the places of the ones still to go stay right.
void InsertObjectsCommand::take() {
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it)
        doc().pages[it->ref.page].bands[it->ref.band].objects.removeAt(it->ref.index);
    // The selection is cleared because the taken objects' refs no longer point at them.
    changed({});
}

ChangeObjectsCommand::ChangeObjectsCommand(DesignerDocument *document, const QString &text,
                                           QList<ObjectRef> refs, QList<ReportObject> before,
                                           QList<ReportObject> after, int mergeId)
    : DesignerCommand(document, text)
    , m_refs(std::move(refs))
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_mergeId(mergeId) {}

// The undo stack calls this only for a command with the same id, so the cast holds. Folding needs
// the same refs in the same order; this command keeps its own m_before and takes the later
// m_after, so one undo returns to the state before the first of the merged edits.
bool ChangeObjectsCommand::mergeWith(const QUndoCommand *other) {
    const auto *next = static_cast<const ChangeObjectsCommand *>(other);
    if (next->m_refs != m_refs)
        return false;
    m_after = next->m_after;
    return true;
}

// values must have one object per ref, in m_refs order.
void ChangeObjectsCommand::apply(const QList<ReportObject> &values) {
    for (qsizetype i = 0; i < m_refs.size(); ++i) {
        const ObjectRef &ref = m_refs[i];
        doc().pages[ref.page].bands[ref.band].objects[ref.index] = values[i];
    }
    changed(m_refs);
}

ChangePageCommand::ChangePageCommand(DesignerDocument *document, const QString &text, int page,
                                     ReportPage before, ReportPage after, int mergeId,
                                     QList<ObjectRef> selection)
    : DesignerCommand(document, text)
    , m_page(page)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_mergeId(mergeId)
    , m_selection(std::move(selection)) {}

// Redo selects what the command chose, for example the reordered or moved objects at their new
// indexes; undo clears the selection, since indexes from after the change may not fit the page
// before it.
void ChangePageCommand::redo() {
    doc().pages[m_page] = m_after;
    changed(m_selection);
}

void ChangePageCommand::undo() {
    doc().pages[m_page] = m_before;
    changed({});
}

// Only the page number is compared, so any later command with the same id on the same page is
// folded in, and its selection replaces this one's.
bool ChangePageCommand::mergeWith(const QUndoCommand *other) {
    const auto *next = static_cast<const ChangePageCommand *>(other);
    if (next->m_page != m_page)
        return false;
    m_after = next->m_after;
    m_selection = next->m_selection;
    return true;
}

PagesCommand::PagesCommand(DesignerDocument *document, const QString &text,
                           QList<ReportPage> before, QList<ReportPage> after, int pageBefore,
                           int pageAfter)
    : DesignerCommand(document, text)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_pageBefore(pageBefore)
    , m_pageAfter(pageAfter) {}

// The page list is replaced wholesale; the current page is clamped into the new list.
void PagesCommand::apply(const QList<ReportPage> &pages, int current) {
    doc().pages = pages;
    m_document->setCurrentPage(std::clamp(current, 0, static_cast<int>(pages.size()) - 1));
    changed({});
}

VariablesCommand::VariablesCommand(DesignerDocument *document, QList<TemplateVariable> before,
                                   QList<TemplateVariable> after)
    : DesignerCommand(document, QStringLiteral("Переменные"))
    , m_before(std::move(before))
    , m_after(std::move(after)) {}

// Variables do not move objects, so the selection is kept as it is.
void VariablesCommand::apply(const QList<TemplateVariable> &variables) {
    doc().variables = variables;
    changed(m_document->selection());
}
