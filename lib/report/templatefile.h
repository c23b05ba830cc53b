#pragma once

#include "reportdocument.h"

#include <QByteArray>
#include <QString>

// The .frf template file: a first line "VESTORA-FRF <version>" followed by the document as
// indented JSON. Keys come out sorted and lengths rounded to hundredths of a millimetre, so
// writing what was read gives the same bytes again.

QByteArray templateToBytes(const ReportDocument &document);

// Reads a template from bytes. On failure document is untouched and error holds a message
// that names fileName and says what is wrong.
bool templateFromBytes(const QByteArray &bytes, const QString &fileName, ReportDocument *document,
                       QString *error);

bool readTemplateFile(const QString &path, ReportDocument *document, QString *error);
// Writes through QSaveFile: a failed write leaves any earlier file as it was.
bool writeTemplateFile(const QString &path, const ReportDocument &document, QString *error);
