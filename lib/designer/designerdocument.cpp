/*
 * Wraps a Report's document for the designer: it tracks the current page, band and selection and
 * turns its edits into undo commands pushed on its own QUndoStack. Edit methods check their refs,
 * build before and after values from copies of the document and push a command; the stack runs its
 * redo at once, and the command writes through editable() and then calls documentChanged() and
 * setSelection(). Object edits go through editObjects and changeObjects, band and order edits
 * replace one page, and page additions replace the page list. The undo stack's clean state drives
 * modifiedChanged, which open, newDocument and save reset or mark.
 */
#include "designerdocument.h"

#include <QSet>

#include "designercommands.h"
#include "report.h"
#include "templatefile.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Merge ids of commands that fold repeated edits together.
enum MergeId { MergeMove = 1, MergeResize, MergeBand, MergeProperty = 100 };

QString untitledName() {
    return QStringLiteral("Без имени");
}

} // namespace

// A report with no pages gets a blank one, bound to the report's first data source if it has any,
// so the designer always has a current page.
DesignerDocument::DesignerDocument(Report &report, QObject *parent)
    : QObject(parent)
    , m_report(report) {
    if (m_report.document().pages.isEmpty()) {
        ReportDocument document = m_report.document();
        document.pages.append(blankPage(
            report.dataSources().isEmpty() ? QString() : report.dataSources().first()->name()));
        m_report.setDocument(document);
    }
    // The stack reports clean; the signal reports modified, hence the negation.
    connect(&m_undo, &QUndoStack::cleanChanged, this,
            [this](bool clean) { Q_EMIT modifiedChanged(!clean); });
}

const ReportDocument &DesignerDocument::document() const {
    return m_report.document();
}

// Same object as document() but writable; the commands write through it, and a change made here
// directly leaves no undo step.
ReportDocument &DesignerDocument::editable() {
    return m_report.document();
}

QString DesignerDocument::fileName() const {
    return m_report.fileName();
}

QString DesignerDocument::displayName() const {
    return isUntitled() ? untitledName() : QFileInfo(fileName()).fileName();
}

// One master-data band named after its kind and bound to the given source, or to none when the
// name is empty.
ReportPage DesignerDocument::blankPage(const QString &dataSource) {
    ReportBand band;
    band.kind = BandKind::MasterData;
    band.name = bandKindName(BandKind::MasterData);
    band.dataSource = dataSource;
    ReportPage page;
    page.bands.append(band);
    return page;
}

// Undo history and page, band and selection state all start over, and every signal is emitted so
// each view reloads from scratch.
void DesignerDocument::resetHistory() {
    m_currentPage = 0;
    m_currentBand = -1;
    m_selection.clear();
    m_undo.clear();
    m_undo.setClean();
    Q_EMIT fileNameChanged();
    Q_EMIT currentPageChanged();
    documentChanged();
    Q_EMIT selectionChanged();
    Q_EMIT modifiedChanged(false);
}

void DesignerDocument::newDocument() {
    ReportDocument document;
    document.pages.append(blankPage(
        m_report.dataSources().isEmpty() ? QString() : m_report.dataSources().first()->name()));
    m_report.setDocument(document);
    m_report.setFileName({});
    resetHistory();
}

// The loaded template replaces the current one only after it was read; on failure the open
// document is left as it was.
bool DesignerDocument::open(const QString &path, QString *error) {
    ReportDocument loaded;
    if (!readTemplateFile(path, &loaded, error))
        return false;
    // A template with no pages gets a blank one with no data source.
    if (loaded.pages.isEmpty())
        loaded.pages.append(blankPage({}));
    m_report.setDocument(loaded);
    m_report.setFileName(path);
    resetHistory();
    return true;
}

// Loads a template as a starting point: the file name is dropped afterwards, so the document
// counts as untitled and the next save needs a path.
bool DesignerDocument::openAsNew(const QString &path, QString *error) {
    if (!open(path, error))
        return false;
    m_report.setFileName({});
    Q_EMIT fileNameChanged();
    return true;
}

bool DesignerDocument::save(const QString &path, QString *error) {
    if (!m_report.save(path, error))
        return false;
    // Marking the stack clean makes the connection in the constructor emit modifiedChanged(false).
    m_undo.setClean();
    Q_EMIT fileNameChanged();
    return true;
}

// Writes the document elsewhere without changing the file name or the clean state.
bool DesignerDocument::saveCopy(const QString &path, QString *error) const {
    return writeTemplateFile(path, document(), error);
}

// Null when either index is out of range; callers use the result to check refs before editing.
const ReportBand *DesignerDocument::band(int page, int band) const {
    const auto &pages = document().pages;
    if (page < 0 || page >= pages.size() || band < 0 || band >= pages[page].bands.size())
        return nullptr;
    return &pages[page].bands[band];
}

const ReportObject *DesignerDocument::object(const ObjectRef &ref) const {
    const ReportBand *b = band(ref.page, ref.band);
    if (!b || ref.index < 0 || ref.index >= b->objects.size())
        return nullptr;
    return &b->objects[ref.index];
}

// Refs of every object in the band in index order; empty for a band that does not exist.
QList<ObjectRef> DesignerDocument::objectsOf(int page, int band) const {
    QList<ObjectRef> refs;
    if (const ReportBand *b = this->band(page, band)) {
        for (int i = 0; i < b->objects.size(); ++i)
            refs.append({page, band, i});
    }
    return refs;
}

// Switching page clears band and selection, since refs of the old page mean nothing on the new
// one.
void DesignerDocument::setCurrentPage(int page) {
    if (page == m_currentPage || page < 0 || page >= document().pages.size())
        return;
    m_currentPage = page;
    m_currentBand = -1;
    m_selection.clear();
    Q_EMIT currentPageChanged();
    Q_EMIT selectionChanged();
}

// A band not on the current page becomes -1; selectionChanged is emitted either way.
void DesignerDocument::setCurrentBand(int band) {
    m_currentBand = this->band(m_currentPage, band) ? band : -1;
    Q_EMIT selectionChanged();
}

// Refs to missing objects and repeated refs are dropped. A non-empty selection moves the current
// page and band to those of its first ref; an empty one keeps the current band if it still exists.
void DesignerDocument::setSelection(const QList<ObjectRef> &selection) {
    QList<ObjectRef> valid;
    for (const ObjectRef &ref : selection) {
        if (object(ref) && !valid.contains(ref))
            valid.append(ref);
    }
    m_selection = valid;
    if (!valid.isEmpty()) {
        m_currentPage = valid.first().page;
        m_currentBand = valid.first().band;
    } else if (!band(m_currentPage, m_currentBand)) {
        m_currentBand = -1;
    }
    Q_EMIT selectionChanged();
}

// After pages were removed the current page may point past the end; example: with three pages,
// current page 2 and one removed, it becomes 1.
void DesignerDocument::documentChanged() {
    if (m_currentPage >= document().pages.size())
        m_currentPage = static_cast<int>(document().pages.size()) - 1;
    Q_EMIT changed();
}

// New objects go at the end of the band, so with four objects there, two inserted ones get indexes
// 4 and 5. Returns their refs, or nothing for a missing band or an empty list.
QList<ObjectRef> DesignerDocument::insertObjects(int page, int band,
                                                 const QList<ReportObject> &objects) {
    const ReportBand *target = this->band(page, band);
    if (!target || objects.isEmpty())
        return {};
    // Names must differ from each other too, so each is taken before the next is chosen.
    ReportDocument names = document();
    QList<InsertObjectsCommand::Entry> entries;
    int index = static_cast<int>(target->objects.size());
    for (ReportObject object : objects) {
        // Trailing digits are stripped so a copied name gets a fresh number, for example a name
        // ending in 12 is renamed from its prefix; an empty or all-digit name uses a default
        // prefix.
        QString prefix = object.name;
        while (!prefix.isEmpty() && prefix.back().isDigit())
            prefix.chop(1);
        if (prefix.isEmpty())
            prefix = QStringLiteral("Объект");
        object.name = names.uniqueObjectName(prefix);
        // The chosen name goes into the scratch copy so the next object's name is chosen against
        // it too.
        names.pages[page].bands[band].objects.append(object);
        entries.append({{page, band, index++}, object});
    }
    // Pushing runs the command's redo, which sets the selection to the inserted refs, so
    // m_selection holds them on return.
    m_undo.push(new InsertObjectsCommand(this, QStringLiteral("Вставка"), entries, true));
    return m_selection;
}

// Missing refs are skipped and nothing is pushed when none remain; undo puts each object back at
// its old index.
void DesignerDocument::removeObjects(const QList<ObjectRef> &refs) {
    QList<InsertObjectsCommand::Entry> entries;
    for (const ObjectRef &ref : refs) {
        if (const ReportObject *o = object(ref))
            entries.append({ref, *o});
    }
    if (!entries.isEmpty())
        m_undo.push(new InsertObjectsCommand(this, QStringLiteral("Удаление"), entries, false));
}

// refs and after are paired by position up to the shorter list. Objects whose new value equals the
// current one are left out, so an edit that changes nothing leaves no undo step.
void DesignerDocument::changeObjects(const QList<ObjectRef> &refs, const QList<ReportObject> &after,
                                     const QString &text, int mergeId) {
    QList<ObjectRef> changedRefs;
    QList<ReportObject> before, values;
    for (qsizetype i = 0; i < refs.size() && i < after.size(); ++i) {
        const ReportObject *o = object(refs[i]);
        if (o && *o != after[i]) {
            changedRefs.append(refs[i]);
            before.append(*o);
            values.append(after[i]);
        }
    }
    if (!changedRefs.isEmpty())
        m_undo.push(new ChangeObjectsCommand(this, text, changedRefs, before, values, mergeId));
}

// Each valid object is edited on a copy, with the first valid object as it was before any edit as
// the reference; the results then go through changeObjects.
void DesignerDocument::editObjects(
    const QList<ObjectRef> &refs, const QString &text, int mergeId,
    const std::function<void(ReportObject &, const ReportObject &first)> &edit) {
    QList<ObjectRef> valid;
    QList<ReportObject> after;
    for (const ObjectRef &ref : refs) {
        if (const ReportObject *o = object(ref)) {
            valid.append(ref);
            after.append(*o);
        }
    }
    if (valid.isEmpty())
        return;
    // A copy taken before the loop, so editing the first object does not move the reference for
    // the rest; aligning thus leaves the first object where it is.
    const ReportObject first = after.first();
    for (ReportObject &o : after)
        edit(o, first);
    changeObjects(valid, after, text, mergeId);
}

// With merge, successive moves of the same objects fold into one undo step, as while dragging; -1
// keeps each move separate.
void DesignerDocument::moveObjects(const QList<ObjectRef> &refs, Mm dx, Mm dy, bool merge) {
    editObjects(refs, QStringLiteral("Перемещение"), merge ? MergeMove : -1,
                [&](ReportObject &o, const ReportObject &) {
                    o.x += dx;
                    o.y += dy;
                });
}

void DesignerDocument::resizeObjects(const QList<ObjectRef> &refs, Mm dw, Mm dh, bool merge) {
    editObjects(refs, QStringLiteral("Размер"), merge ? MergeResize : -1,
                [&](ReportObject &o, const ReportObject &) {
                    // Sizes never go below zero: width 5 with dw -8 becomes 0.
                    o.width = std::max(Mm(0), o.width + dw);
                    o.height = std::max(Mm(0), o.height + dh);
                });
}

// Returns whether any object took the property; objects that refuse it are left unchanged. The
// merge id depends on the property, so repeated edits of one property on the same objects fold
// into one step while another property starts a new one.
bool DesignerDocument::setProperty(const QList<ObjectRef> &refs, ObjectProperty property,
                                   const QVariant &value) {
    bool taken = false;
    QList<ObjectRef> valid;
    QList<ReportObject> after;
    for (const ObjectRef &ref : refs) {
        const ReportObject *o = object(ref);
        if (!o)
            continue;
        ReportObject changedObject = *o;
        if (setObjectProperty(changedObject, property, value)) {
            taken = true;
            valid.append(ref);
            after.append(changedObject);
        }
    }
    changeObjects(valid, after, QStringLiteral("Свойство"),
                  MergeProperty + static_cast<int>(property));
    return taken;
}

// Objects line up on the first ref's object, not on the outermost one.
void DesignerDocument::align(const QList<ObjectRef> &refs, Alignment alignment) {
    editObjects(refs, QStringLiteral("Выравнивание"), -1,
                [alignment](ReportObject &o, const ReportObject &first) {
                    switch (alignment) {
                    case Alignment::Left:
                        o.x = first.x;
                        break;
                    // Example: first at x 10 with width 40 and an object of width 20 gives x 10 +
                    // (40 - 20) / 2 = 20.
                    case Alignment::HCenter:
                        o.x = first.x + (first.width - o.width) / 2;
                        break;
                    case Alignment::Right:
                        o.x = first.x + first.width - o.width;
                        break;
                    case Alignment::Top:
                        o.y = first.y;
                        break;
                    case Alignment::VCenter:
                        o.y = first.y + (first.height - o.height) / 2;
                        break;
                    case Alignment::Bottom:
                        o.y = first.y + first.height - o.height;
                        break;
                    }
                });
}

void DesignerDocument::matchSize(const QList<ObjectRef> &refs, SizeMatch match) {
    editObjects(refs, QStringLiteral("Размер"), -1,
                [match](ReportObject &o, const ReportObject &first) {
                    // Width copies only the width, Height only the height, any other value both.
                    if (match != SizeMatch::Height)
                        o.width = first.width;
                    if (match != SizeMatch::Width)
                        o.height = first.height;
                });
}

// Only objects in the same page and band as the first ref are grouped; fewer than two such objects
// give false and no change.
bool DesignerDocument::group(const QList<ObjectRef> &refs) {
    QList<ObjectRef> members;
    for (const ObjectRef &ref : refs) {
        if (object(ref) && ref.page == refs.first().page && ref.band == refs.first().band)
            members.append(ref);
    }
    if (members.size() < 2)
        return false;
    QSet<QString> used;
    for (const ReportPage &page : document().pages) {
        for (const ReportBand &band : page.bands) {
            for (const ReportObject &o : band.objects)
                used.insert(o.group);
        }
    }
    // The lowest free number across all pages is used: with Группа1 and Группа3 taken, the name is
    // Группа2.
    int n = 1;
    while (used.contains(QStringLiteral("Группа%1").arg(n)))
        ++n;
    const QString name = QStringLiteral("Группа%1").arg(n);
    editObjects(members, QStringLiteral("Группировка"), -1,
                [&](ReportObject &o, const ReportObject &) { o.group = name; });
    return true;
}

// Refs are widened to whole groups first, so ungrouping one member clears the group of every
// member in its band.
void DesignerDocument::ungroup(const QList<ObjectRef> &refs) {
    editObjects(withGroups(refs), QStringLiteral("Разгруппировка"), -1,
                [](ReportObject &o, const ReportObject &) { o.group.clear(); });
}

void DesignerDocument::setLocked(const QList<ObjectRef> &refs, bool locked) {
    editObjects(refs, locked ? QStringLiteral("Закрепление") : QStringLiteral("Открепление"), -1,
                [locked](ReportObject &o, const ReportObject &) { o.locked = locked; });
}

// The given refs come first as they are; every other object in the same band with the same
// non-empty group is added once.
QList<ObjectRef> DesignerDocument::withGroups(const QList<ObjectRef> &refs) const {
    QList<ObjectRef> all = refs;
    for (const ObjectRef &ref : refs) {
        const ReportObject *o = object(ref);
        if (!o || o->group.isEmpty())
            continue;
        for (const ObjectRef &other : objectsOf(ref.page, ref.band)) {
            if (object(other)->group == o->group && !all.contains(other))
                all.append(other);
        }
    }
    return all;
}

// Returns false with no error for a missing object; an empty name or one already used by any
// object, compared without case, sets error and fails, so error must point somewhere. A name equal
// to the current one succeeds with no undo step.
bool DesignerDocument::renameObject(const ObjectRef &ref, const QString &name, QString *error) {
    const ReportObject *current = object(ref);
    const QString trimmed = name.trimmed();
    if (!current)
        return false;
    if (trimmed == current->name)
        return true;
    if (trimmed.isEmpty()) {
        *error = QStringLiteral("У объекта должно быть имя.");
        return false;
    }
    for (const ReportPage &page : document().pages) {
        for (const ReportBand &band : page.bands) {
            for (const ReportObject &o : band.objects) {
                if (o.name.compare(trimmed, Qt::CaseInsensitive) == 0) {
                    *error = QStringLiteral("Объект с именем «%1» уже есть.").arg(trimmed);
                    return false;
                }
            }
        }
    }
    ReportObject renamed = *current;
    renamed.name = trimmed;
    changeObjects({ref}, {renamed}, QStringLiteral("Имя объекта"));
    return true;
}

// Keeps the first and the furthest end where they are and spaces the rest with equal gaps between
// them; fewer than three objects of the first ref's band leave nothing to do.
void DesignerDocument::distribute(const QList<ObjectRef> &refs, Qt::Orientation orientation) {
    QList<ObjectRef> valid;
    for (const ObjectRef &ref : refs) {
        if (object(ref) && ref.page == refs.first().page && ref.band == refs.first().band)
            valid.append(ref);
    }
    if (valid.size() < 3)
        return;
    const bool across = orientation == Qt::Horizontal;
    const auto start = [&](const ReportObject &o) { return (across ? o.x : o.y).value(); };
    const auto length = [&](const ReportObject &o) {
        return (across ? o.width : o.height).value();
    };
    // Stable, so objects that start at the same place keep the order they were given in.
    std::stable_sort(valid.begin(), valid.end(), [&](const ObjectRef &a, const ObjectRef &b) {
        return start(*object(a)) < start(*object(b));
    });
    double from = start(*object(valid.first()));
    double to = from, total = 0;
    for (const ObjectRef &ref : valid) {
        to = std::max(to, start(*object(ref)) + length(*object(ref)));
        total += length(*object(ref));
    }
    // Example: x 0, 15 and 50, each 10 wide: from 0, to 60, total 30, gap 15, giving x 0, 25 and
    // 50. Overlapping objects give a negative gap.
    const double gap = (to - from - total) / (valid.size() - 1);
    QList<ReportObject> after;
    for (const ObjectRef &ref : valid) {
        ReportObject o = *object(ref);
        (across ? o.x : o.y) = Mm(from);
        from += length(o) + gap;
        after.append(o);
    }
    changeObjects(valid, after, QStringLiteral("Распределение"));
}

// Moves the objects together, keeping their places relative to each other, so that their combined
// span sits in the middle of the band.
void DesignerDocument::centreInBand(const QList<ObjectRef> &refs, Qt::Orientation orientation,
                                    Mm bandWidth) {
    const bool across = orientation == Qt::Horizontal;
    const ReportBand *home = refs.isEmpty() ? nullptr : band(refs[0].page, refs[0].band);
    if (!home)
        return;
    double low = 0, high = 0;
    bool any = false;
    for (const ObjectRef &ref : refs) {
        const ReportObject *o = object(ref);
        if (!o || ref.page != refs[0].page || ref.band != refs[0].band)
            continue;
        const double a = (across ? o->x : o->y).value();
        const double b = a + (across ? o->width : o->height).value();
        low = any ? std::min(low, a) : a;
        high = any ? std::max(high, b) : b;
        any = true;
    }
    if (!any)
        return;
    // A band carries only its height, so the width across comes from the caller.
    const double room = (across ? bandWidth : home->height).value();
    // Example: room 60 and a span from 10 to 30: shift is (60 - 20) / 2 - 10 = 10, so the span
    // ends at 20 to 40.
    const Mm shift((room - (high - low)) / 2 - low);
    editObjects(refs, QStringLiteral("По центру ценника"), -1,
                [&](ReportObject &o, const ReportObject &) { (across ? o.x : o.y) += shift; });
}

// Moves the chosen objects to the end of each band's list or to its start, keeping their order
// among themselves; refs on other pages than the first ref's are ignored.
void DesignerDocument::reorder(const QList<ObjectRef> &refs, bool toFront) {
    QList<ObjectRef> sorted;
    for (const ObjectRef &ref : refs) {
        if (object(ref) && ref.page == refs.first().page)
            sorted.append(ref);
    }
    if (sorted.isEmpty())
        return;
    std::sort(sorted.begin(), sorted.end());
    const int pageIndex = sorted.first().page;
    const ReportPage before = document().pages[pageIndex];
    ReportPage after = before;
    QList<ObjectRef> selection;
    // Each band of the page is rebuilt, and the whole page goes into one ChangePageCommand.
    for (int b = 0; b < after.bands.size(); ++b) {
        QList<ReportObject> moved, kept;
        const auto &objects = before.bands[b].objects;
        for (int i = 0; i < objects.size(); ++i)
            (sorted.contains(ObjectRef{pageIndex, b, i}) ? moved : kept).append(objects[i]);
        // Example: [a,b,c,d] with b and d to the front gives [a,c,b,d] and selects indexes 2 and
        // 3.
        after.bands[b].objects = toFront ? kept + moved : moved + kept;
        const int first = toFront ? static_cast<int>(kept.size()) : 0;
        for (int i = 0; i < moved.size(); ++i)
            selection.append({pageIndex, b, first + i});
    }
    // Objects already at the front or back produce the same page, and then no step.
    if (after != before)
        m_undo.push(new ChangePageCommand(this, QStringLiteral("Порядок"), pageIndex, before, after,
                                          -1, selection));
}

void DesignerDocument::bringToFront(const QList<ObjectRef> &refs) {
    reorder(refs, true);
}

void DesignerDocument::sendToBack(const QList<ObjectRef> &refs) {
    reorder(refs, false);
}

// after must hold one object per ref; all refs are taken from the first ref's page. The objects
// are taken out of their bands and the new values appended to the target band in the order of
// after.
void DesignerDocument::moveToBand(const QList<ObjectRef> &refs, int band,
                                  const QList<ReportObject> &after) {
    if (refs.isEmpty() || refs.size() != after.size() || !this->band(refs.first().page, band))
        return;
    const int pageIndex = refs.first().page;
    const ReportPage before = document().pages[pageIndex];
    ReportPage changedPage = before;
    QList<ObjectRef> sorted = refs;
    std::sort(sorted.begin(), sorted.end());
    // Descending, so the indexes still to be removed stay right.
    for (auto it = sorted.crbegin(); it != sorted.crend(); ++it)
        changedPage.bands[it->band].objects.removeAt(it->index);
    QList<ObjectRef> selection;
    // Indexes are counted after the removals, which may have shortened the target band itself.
    for (const ReportObject &o : after) {
        selection.append(
            {pageIndex, band, static_cast<int>(changedPage.bands[band].objects.size())});
        changedPage.bands[band].objects.append(o);
    }
    m_undo.push(new ChangePageCommand(this, QStringLiteral("Перемещение"), pageIndex, before,
                                      changedPage, -1, selection));
}

void DesignerDocument::addBand(int page, const ReportBand &band) {
    if (page < 0 || page >= document().pages.size())
        return;
    const ReportPage before = document().pages[page];
    ReportPage after = before;
    after.bands.append(band);
    m_undo.push(new ChangePageCommand(this, QStringLiteral("Новая полоса"), page, before, after));
    // The new band becomes current once the command has added it.
    setCurrentBand(static_cast<int>(after.bands.size()) - 1);
}

// The band's objects go with it; undo restores the page as it was.
void DesignerDocument::removeBand(int page, int band) {
    if (!this->band(page, band))
        return;
    const ReportPage before = document().pages[page];
    ReportPage after = before;
    after.bands.removeAt(band);
    m_undo.push(
        new ChangePageCommand(this, QStringLiteral("Удаление полосы"), page, before, after));
}

void DesignerDocument::changeBand(int page, int band, const ReportBand &settings, bool merge) {
    if (!this->band(page, band))
        return;
    const ReportPage before = document().pages[page];
    ReportPage after = before;
    ReportBand &b = after.bands[band];
    // The band's objects are kept; only its settings come from settings.
    const QList<ReportObject> objects = b.objects;
    b = settings;
    b.objects = objects;
    // A negative height is clamped to zero.
    if (b.height < Mm(0))
        b.height = Mm(0);
    // With merge, successive edits of bands on the same page fold into one step; the selection is
    // kept.
    if (after != before)
        m_undo.push(new ChangePageCommand(this, QStringLiteral("Полоса"), page, before, after,
                                          merge ? MergeBand : -1, m_selection));
}

// Takes page setup from setup but keeps the page's own bands, with at least one column.
void DesignerDocument::setPageSetup(int page, const ReportPage &setup) {
    if (page < 0 || page >= document().pages.size())
        return;
    const ReportPage before = document().pages[page];
    ReportPage after = setup;
    after.bands = before.bands;
    // Zero or negative columns become one.
    after.columns = std::max(after.columns, 1);
    if (after != before)
        m_undo.push(new ChangePageCommand(this, QStringLiteral("Параметры страницы"), page, before,
                                          after, -1, m_selection));
}

// The page is replaced by setup as given, bands included, so setup must carry them.
void DesignerDocument::setLabelSetup(int page, const ReportPage &setup) {
    if (page < 0 || page >= document().pages.size())
        return;
    const ReportPage before = document().pages[page];
    if (setup != before)
        m_undo.push(new ChangePageCommand(this, QStringLiteral("Параметры этикетки"), page, before,
                                          setup, -1, m_selection));
}

// Returns the new page's index; show makes it current, otherwise the current page stays.
int DesignerDocument::addPage(const ReportPage &page, bool show) {
    QList<ReportPage> after = document().pages;
    after.append(page);
    const int index = static_cast<int>(after.size()) - 1;
    m_undo.push(new PagesCommand(this, QStringLiteral("Новая страница"), document().pages, after,
                                 m_currentPage, show ? index : m_currentPage));
    return index;
}

void DesignerDocument::removePage(int page) {
    // The last page stays: a template always has one.
    if (page < 0 || page >= document().pages.size() || document().pages.size() == 1)
        return;
    QList<ReportPage> after = document().pages;
    after.removeAt(page);
    // Sub-reports follow their pages; one that showed the removed page shows nothing.
    for (ReportPage &p : after) {
        // Example: removing page 1 of four, a sub-report on page 1 gets -1, one on 2 gets 1 and
        // one on 3 gets 2.
        for (ReportBand &b : p.bands) {
            for (ReportObject &o : b.objects) {
                if (auto *sub = o.as<SubReportContent>()) {
                    if (sub->page == page)
                        sub->page = -1;
                    else if (sub->page > page)
                        --sub->page;
                }
            }
        }
    }
    // After redo the page before the removed one is current, or the first; after undo the removed
    // page is current again.
    m_undo.push(new PagesCommand(this, QStringLiteral("Удаление страницы"), document().pages, after,
                                 page, std::max(0, page - 1)));
}

ObjectRef DesignerDocument::insertSubReport(int page, int band, const ReportObject &frame) {
    if (!this->band(page, band))
        return {};
    // The macro makes the new page and the frame one undo step.
    m_undo.beginMacro(QStringLiteral("Вложенный отчёт"));
    // The sub-report's own band runs once; the user binds it to a source if it should repeat.
    const int subIndex = addPage(blankPage({}), false);
    ReportObject object = frame;
    object.content = SubReportContent{subIndex};
    // insertObjects then makes the name unique.
    if (object.name.isEmpty())
        object.name = QStringLiteral("Вложенный");
    const QList<ObjectRef> refs = insertObjects(page, band, {object});
    m_undo.endMacro();
    // The ref of the new frame, or a default ObjectRef when nothing was inserted.
    return refs.value(0);
}

// No step is pushed when the variables are unchanged.
void DesignerDocument::setVariables(const QList<TemplateVariable> &variables) {
    if (variables != document().variables)
        m_undo.push(new VariablesCommand(this, document().variables, variables));
}

QString DesignerDocument::mimeType() {
    return QStringLiteral("application/x-vestora-report-objects");
}

// Objects are wrapped in a document with one page and one band so the template format can carry
// them; objects from several bands end up in one list with their positions kept. Empty bytes when
// no ref is valid.
QByteArray DesignerDocument::copyObjects(const QList<ObjectRef> &refs) const {
    ReportBand band;
    for (const ObjectRef &ref : refs) {
        if (const ReportObject *o = object(ref))
            band.objects.append(*o);
    }
    if (band.objects.isEmpty())
        return {};
    ReportPage page;
    page.bands.append(band);
    ReportDocument holder;
    holder.pages.append(page);
    return templateToBytes(holder);
}

// Only the first band of the first page in the bytes is used; bad or empty bytes and a missing
// target band paste nothing.
QList<ObjectRef> DesignerDocument::pasteObjects(int page, int band, const QByteArray &bytes,
                                                Mm offset) {
    ReportDocument holder;
    QString error;
    if (bytes.isEmpty() || !templateFromBytes(bytes, mimeType(), &holder, &error) ||
        holder.pages.isEmpty() || holder.pages.first().bands.isEmpty())
        return {};
    const ReportBand *target = this->band(page, band);
    if (!target)
        return {};
    QList<ReportObject> objects = holder.pages.first().bands.first().objects;
    // True when any pasted object has exactly the place and size of an object already in the band,
    // as when pasting back into the band it was copied from.
    const bool covered = std::any_of(objects.cbegin(), objects.cend(), [&](const ReportObject &o) {
        return std::any_of(
            target->objects.cbegin(), target->objects.cend(), [&](const ReportObject &t) {
                return t.x == o.x && t.y == o.y && t.width == o.width && t.height == o.height;
            });
    });
    // Sub-report page indexes beyond this document's pages become -1; a covered paste shifts every
    // object by offset both ways, so the copy does not hide the original.
    for (ReportObject &o : objects) {
        // A sub-report's page may belong to another template.
        if (auto *sub = o.as<SubReportContent>(); sub && sub->page >= document().pages.size())
            sub->page = -1;
        if (covered) {
            o.x += offset;
            o.y += offset;
        }
    }
    // The pasted objects get unique names and become the selection.
    return insertObjects(page, band, objects);
}
