/*
 * Small shared helpers: a busy cursor held for a scope, a date written with the Russian genitive
 * month name, a non-blank test by plain string comparison, and two fixed pick lists built once on
 * first call and returned by reference.
 */
#include "servis.h"

#include <QCursor>
#include <QGuiApplication>

TSaveCursor::TSaveCursor() {
    // Override cursors stack in Qt, so each nested TSaveCursor restores only its own.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TSaveCursor::~TSaveCursor() {
    QGuiApplication::restoreOverrideCursor();
}

QString DateInWords(const QDateTime &value) {
    static const char *const months[] = {"января",   "февраля", "марта",  "апреля",
                                         "мая",      "июня",    "июля",   "августа",
                                         "сентября", "октября", "ноября", "декабря"};
    const QDate d = value.date();
    // 4 June 2004 gives "4 июня 2004г."; month() runs 1 to 12 for a valid date, indexed from 0 in
    // months.
    return QStringLiteral("%1 %2 %3г.")
        .arg(d.day())
        .arg(QString::fromUtf8(months[d.month() - 1]))
        .arg(d.year());
}

bool GreaterThanBlank(const QString &text) {
    // A text compares greater than " " unless it is empty, or starts with a character below
    // the blank, or is exactly one blank.
    return QString::compare(text, QStringLiteral(" "), Qt::CaseSensitive) > 0;
}

const QStringList &unitPickList() {
    static const QStringList list = {"шт.",     "кг.",    "100 гр.", "200 гр.", "0,5 л.",
                                     "0,6 л.",  "0,7 л.", "1 л.",    "1,5 л.",  "2 л.",
                                     "2,25 л.", "литр",   "фунт",    "унция",   "мер.",
                                     "кор.",    "ящик.",  "пачка",   "набор",   "комплект"};
    return list;
}

const QStringList &certificateList() {
    static const QStringList list = {"Товар сетифицирован", "Товар не сетифицирован",
                                     "Товар на сетификации", "не определено"};
    return list;
}
