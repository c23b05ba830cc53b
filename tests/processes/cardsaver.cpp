// A second program on a base, for the tests of several processes: saves cards through the same
// data layer as the window, at full speed.
//
//   cardsaver BASE count EDITS ID...    prints "ready" once the journal is open and starts on
//                                       a line on its input; then saves EDITS edits, each
//                                       adding 1 to the count kept in a card's Memo (an edit
//                                       refused as a conflict is read again and made anew).
//                                       Prints "saved ID N" per card, "conflicts N", and
//                                       "error TEXT" for any failure that is not a conflict
//   cardsaver BASE forever ID           saves Memo = 1, 2, 3, ... and prints "committed N"
//                                       after each save, until killed
#include "basedata.h"
#include "dataerror.h"

#include <QCoreApplication>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>

#include <cstdio>

namespace {

const QString kConflict =
    QStringLiteral("Запись была изменена или удалена другим пользователем. Обновите данные.");

void saveMemo(BaseData &data, qint64 id, const QString &memo) {
    if (!data.tblCard->gotoBookmark(id))
        throw DataError(QStringLiteral("нет карточки %1").arg(id));
    data.tblCard->edit();
    data.tblCardMemo->setAsString(memo);
    data.tblCard->post();
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 1;
    BaseData data;
    try {
        data.ADOConnection->setDatabasePath(args[1]);
        data.openJournal();
    } catch (const DataError &e) {
        std::printf("error %s\n", qPrintable(e.message()));
        return 2;
    }
    if (args[2] == QLatin1String("forever")) {
        const qint64 id = args[3].toLongLong();
        for (qint64 n = 1;; ++n) {
            saveMemo(data, id, QString::number(n));
            std::printf("committed %lld\n", n);
            std::fflush(stdout);
        }
    }

    std::printf("ready\n");
    std::fflush(stdout);
    char go[16];
    if (!std::fgets(go, sizeof go, stdin))
        return 3;
    const int edits = args[3].toInt();
    QList<qint64> ids;
    for (qsizetype i = 4; i < args.size(); ++i)
        ids.append(args[i].toLongLong());
    QMap<qint64, int> saved;
    int done = 0;
    int conflicts = 0;
    int errors = 0;
    // Bounded, so that a fault that refuses every save ends the run instead of hanging it.
    while (done < edits && errors < 20 && conflicts < 50 * edits) {
        const qint64 id = ids[QRandomGenerator::global()->bounded(int(ids.size()))];
        try {
            data.tblCard->gotoBookmark(id);
            const int count = data.tblCardMemo->asString().toInt();
            saveMemo(data, id, QString::number(count + 1));
            ++saved[id];
            ++done;
            // SQLite's lock goes to whoever asks first: without a breath between saves one
            // program would hold the base and the other would only wait.
            QThread::usleep(500);
        } catch (const DataError &e) {
            if (e.message() == kConflict)
                ++conflicts;
            else {
                ++errors;
                std::printf("error %s\n", qPrintable(e.message()));
            }
            data.tblCard->cancel();
            data.tblCard->refresh();
        }
    }
    for (qint64 id : ids)
        std::printf("saved %lld %d\n", id, saved.value(id));
    std::printf("conflicts %d\n", conflicts);
    return 0;
}
