#pragma once

#include <QList>
#include <QString>

class QAction;
class TfmMainVestora;

// The commands of a base on a PostgreSQL server: "Подключиться к серверу…" (opens one, offering
// to make a new base in an empty one), "Новая база данных на сервере…" and "Сохранить базу на
// сервере…" (the base in use copied into an empty server base). Also makes the window ask for
// a server's password when the base in use wants one (at the next start, say): through the
// window's Prompter, never stored.
QList<QAction *> createServerActions(TfmMainVestora *window);

// Asks for the password of a server base through the window's Prompter; false when cancelled.
bool askServerPassword(TfmMainVestora *window, const QString &address, bool again,
                       QString &password);

// Copies the server base in use into the file (replacing it only when the copy is whole);
// false, the user told why, when it fails.
bool saveServerBaseAs(TfmMainVestora *window, const QString &file);
