#include "basedata.h"
#include "cardbase.h"
#include "mainwindow.h"
#include "programfolder.h"
#include "sqlfixture.h"
#include "testprompter.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QtTest>

#include <memory>

class TestMarkCodes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void importShowsTheSummary();
    void unknownEncodingIsRefused();
};

namespace {

// The window on a base with an EAN-13 card (1) and a UPC-A card (2).
struct Window {
    Window() {
        base = folder.path(QStringLiteral("cards.cloth"));
        QVERIFY(makeCardBase(base, {{"Платье", 1000, "шт.", 1, {}, {}, "4601234567893", "Платья"},
                                    {"Куртка", 5000, "шт.", 1, {}, {}, "036000291452", "Куртки"}}));
        prompter.onExec = [this](QDialog *dialog) {
            if (dialog->objectName() == QStringLiteral("MarkCodeSummaryDialog"))
                summary =
                    dialog->findChild<QPlainTextEdit *>(QStringLiteral("summary"))->toPlainText();
            return int(QDialog::Accepted);
        };
        window = std::make_unique<TfmMainVestora>(folder.folder(), base, &prompter);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    QString list(const QByteArray &bytes) {
        const QString path = folder.path(QStringLiteral("codes.txt"));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
    ProgramFolder folder;
    TestPrompter prompter;
    QString base;
    QString summary;
    std::unique_ptr<TfmMainVestora> window;
};

} // namespace

void TestMarkCodes::importShowsTheSummary() {
    Window w;
    w.prompter.openFiles << w.list("010460123456789321A<GS>93Zz9+\n"
                                   "0100036000291452\\x1d21B\n"
                                   "010460123456789321A\\u001d93Zz9+\n"
                                   "010460123456789021C\n");
    w.window->aImportMarkCodes->trigger();
    QCOMPARE(w.summary, QStringLiteral("Загружено кодов: 2\n"
                                       "Уже были в базе: 1\n"
                                       "Без карточки (нет товара с таким GTIN): 0\n"
                                       "Отклонено строк: 1\n"
                                       "  строка 4: неверная контрольная цифра GTIN "
                                       "04601234567890"));
    QCOMPARE(w.prompter.texts(QStringLiteral("errorBox")), QStringList());
    // The card pane counts the current card's codes.
    auto *count = w.window->findChild<QLabel *>(QStringLiteral("lblMarkCodes"));
    QVERIFY(count);
    w.window->data()->tblCard->gotoBookmark(1);
    QCOMPARE(count->text(), QStringLiteral("Коды маркировки: 1, напечатано 0"));
    execOn(w.base, {QStringLiteral("UPDATE tblMarkCode SET Printed_At = '2026-12-13 07:00:00'")});
    w.window->data()->tblCard->gotoBookmark(2);
    QCOMPARE(count->text(), QStringLiteral("Коды маркировки: 1, напечатано 1"));
    QCOMPARE(scalar(w.base, QStringLiteral("SELECT group_concat(ID_CARD) FROM (SELECT ID_CARD "
                                           "FROM tblMarkCode ORDER BY ID_CARD)"))
                 .toString(),
             QStringLiteral("1,2"));
}

void TestMarkCodes::unknownEncodingIsRefused() {
    Window w;
    w.prompter.openFiles << w.list("\xCA\xEE\xE4\n010460123456789321A\n");
    w.window->aImportMarkCodes->trigger();
    QCOMPARE(w.summary, QString());
    QCOMPARE(w.prompter.texts(QStringLiteral("errorBox")).size(), 1);
    QVERIFY(w.prompter.texts(QStringLiteral("errorBox"))
                .constFirst()
                .startsWith(QStringLiteral("Неизвестная кодировка файла")));
    QCOMPARE(scalar(w.base, QStringLiteral("SELECT count(*) FROM tblMarkCode")).toInt(), 0);
}

QTEST_MAIN(TestMarkCodes)
#include "tst_markcodes.moc"
