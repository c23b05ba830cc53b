/*
 * Tests the Prompter's message boxes as real widgets. Before each prompter call, a zero-delay
 * timer is queued. It fires once the box's modal loop is running, inspects the active modal box,
 * and answers it with a key. The blocking call then returns, and the test compares what was seen
 * or returned. The checks cover the translated button captions, which button Enter and Escape
 * pick, the rich-text form of a described system error, and that an empty error shows no box. Each
 * test must arm onNextBox before the call, because the call does not return until the box closes.
 */
#include "errortext.h"
#include "prompter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Runs check on the message box the prompter shows, then presses key in it.
void onNextBox(const std::function<void(QMessageBox *)> &check, int key) {
    // A zero-delay timer runs from the event loop, and the loop only spins inside the box's exec.
    // So a timer queued before the call finds the box already on screen.
    QTimer::singleShot(0, [check, key] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // With no modal message box there is nothing to answer, so the failure is recorded and no
        // key is sent.
        if (!box) {
            QTest::qFail("no message box", __FILE__, __LINE__);
            return;
        }
        check(box);
        // The key closes the box: Return presses the default button and Escape presses the escape
        // button.
        QTest::keyClick(box, Qt::Key(key));
    });
}

// Mnemonic ampersands are stripped and the list sorted, so the comparison ignores button order and
// shortcut marks; "&Да" becomes "Да".
QStringList buttonTexts(QMessageBox *box) {
    QStringList texts;
    for (QAbstractButton *b : box->buttons())
        texts.append(b->text().remove(u'&'));
    texts.sort();
    return texts;
}

} // namespace

// The real boxes, shown offscreen and answered with the keyboard.
class TestPrompterBoxes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The translation must be in place before any box is built, or the standard buttons keep their
    // untranslated captions.
    void initTestCase() { QVERIFY(installQtTranslation()); }
    void buttonsSpeakRussian();
    void keysAnswerQuestions_data();
    void keysAnswerQuestions();
    void originalTextInSmallerWords();
    void emptyErrorShowsNothing();
};

void TestPrompterBoxes::buttonsSpeakRussian() {
    Prompter prompter;
    QStringList seen;
    // Escape closes the three-button box as a cancel, after its captions have been captured.
    onNextBox([&](QMessageBox *box) { seen = buttonTexts(box); }, Qt::Key_Escape);
    prompter.questionWithCancel(nullptr, "Сохранить изменения карточки «Пальто»?",
                                "Предупреждение");
    QCOMPARE(seen, QStringList({"Да", "Нет", "Отмена"}));
}

void TestPrompterBoxes::keysAnswerQuestions_data() {
    QTest::addColumn<bool>("defaultNo");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("yes");
    // Enter follows the default button, which defaultNo moves to No; Escape answers no whatever
    // the default is.
    QTest::newRow("Enter, default Yes") << false << int(Qt::Key_Return) << true;
    QTest::newRow("Enter, default No") << true << int(Qt::Key_Return) << false;
    QTest::newRow("Esc") << false << int(Qt::Key_Escape) << false;
}

void TestPrompterBoxes::keysAnswerQuestions() {
    QFETCH(bool, defaultNo);
    QFETCH(int, key);
    QFETCH(bool, yes);
    Prompter prompter;
    onNextBox([](QMessageBox *) {}, key);
    QCOMPARE(prompter.question(nullptr, "Продолжить?", "Предупреждение",
                               Prompter::Icon::Exclamation, defaultNo),
             yes);
}

void TestPrompterBoxes::originalTextInSmallerWords() {
    Prompter prompter;
    QString shown;
    onNextBox(
        [&](QMessageBox *box) {
            // A described system error carries the original message, which is shown in small type
            // and so needs rich text.
            QCOMPARE(box->textFormat(), Qt::RichText);
            shown = box->text();
        },
        Qt::Key_Return);
    prompter.errorBox(nullptr, describeSystemError("Файл <a&b>", "database is locked"));
    // The user's "<", "&" and ">" arrive escaped, so they print as typed rather than being read as
    // markup.
    QCOMPARE(shown, "Файл &lt;a&amp;b&gt;<br>База данных занята другой программой. Повторите "
                    "попытку позже.<br><small>database is locked</small>");

    // A text without an original stays plain, whatever signs it has.
    onNextBox(
        [&](QMessageBox *box) {
            QCOMPARE(box->textFormat(), Qt::PlainText);
            shown = box->text();
        },
        Qt::Key_Return);
    prompter.error(nullptr, "База данных открыта!", "Ошибка");
    QCOMPARE(shown, QString("База данных открыта!"));
}

void TestPrompterBoxes::emptyErrorShowsNothing() {
    Prompter prompter;
    bool boxCame = false;
    QTimer::singleShot(0, [&] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            boxCame = true;
            box->close();
        }
    });
    // An empty error must return at once without running a modal loop.
    prompter.errorBox(nullptr, QString());
    // With no box, the timer only runs here; if a box had come, the timer would already have run
    // inside its loop and closed it.
    QCoreApplication::processEvents();
    QVERIFY(!boxCame);
}

QTEST_MAIN(TestPrompterBoxes)
#include "tst_prompter.moc"
