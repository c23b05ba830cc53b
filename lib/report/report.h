#pragma once

#include "datasource.h"
#include "pageflow.h"
#include "preparedreport.h"
#include "progress.h"
#include "reportdocument.h"
#include "reportnames.h"
#include "reportproblem.h"

#include <QVariant>

#include <functional>
#include <memory>

// A report: one template document, the data sources its bands run over and the value callback
// asked first for every bracketed name (see expression.h).
class Report {
public:
    using ValueCallback = ReportValueCallback;
    enum class LoadResult { Missing, Loaded, Failed };

    const ReportDocument &document() const { return m_document; }
    ReportDocument &document() { return m_document; }
    void setDocument(const ReportDocument &document) { m_document = document; }

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }

    // The template file loaded or saved last; empty while untitled.
    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Sources are not owned and must outlive the builds that use them.
    void addDataSource(ReportDataSource *source);
    void removeDataSource(ReportDataSource *source);
    ReportDataSource *dataSource(const QString &name) const;
    QList<ReportDataSource *> dataSources() const { return m_sources; }

    void setValueCallback(const ValueCallback &callback) { m_callback = callback; }

    // Missing: no such file, nothing changes. Failed: unreadable or not a template; error says
    // why and the report keeps what it held.
    LoadResult load(const QString &path, QString *error = nullptr);
    bool save(const QString &path, QString *error = nullptr);

    // Builds the pages; null when progress asked to stop, or when the run would pass its
    // budget of pages and objects (error then says so). Needs a QGuiApplication (fonts), on
    // the offscreen platform where there is no display.
    // With problems, also checks every text and code and lists what is wrong with them.
    std::unique_ptr<PreparedReport> prepare(const ProgressCallback &progress = {},
                                            const PrepareOptions &options = {},
                                            QList<ReportProblem> *problems = nullptr,
                                            QString *error = nullptr) const;

    // The same pages, built while a writer takes them one at a time (see PageFlow): for a run
    // that goes straight to PDF or a printer. Null when the run would pass its page budget
    // (error then says so). The report's sources must outlive the flow.
    std::unique_ptr<PageFlow> flow(const PrepareOptions &options = {},
                                   QList<ReportProblem> *problems = nullptr,
                                   QString *error = nullptr) const;

private:
    ReportDocument m_document;
    QString m_title;
    QString m_fileName;
    QList<ReportDataSource *> m_sources;
    ValueCallback m_callback;
};
