// The window itself: construction, the data binding and the close sequence.
#include "mainwindow.h"

#include "basedata.h"
#include "baselifecycle.h"
#include "commands.h"
#include "prompter.h"
#include "servis.h"
#include "settingsbinding.h"
#include "tagprinting.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QToolBar>

#include <stdexcept>

TfmMainVestora::TfmMainVestora(const QString &programFolder, const QString &commandLineBase,
                               Prompter *prompter, QWidget *parent)
    : QMainWindow(parent)
    , m_files(ProgramFiles::locate(programFolder))
    , m_prompter(prompter)
    , m_data(new BaseData(this))
    , m_commands(std::make_unique<CommandRunner>(this, prompter))
    , m_base(std::make_unique<BaseLifecycle>(this, commandLineBase)) {
    try {
        setObjectName("fmMainVestora");
        setWindowTitle("Веснота");
        m_actions = new MainActions(this, *m_commands);
        createLayout();
        bindData();
        initPrinting();
        QString error;
        if (!m_files.prepare(&error))
            throw std::runtime_error(error.toStdString());
        initSettings();
        try {
            OpenBase(ReadLastBasePath());
        } catch (const std::exception &) {
            // After the answer No the program ends; the data layer's error need not be shown.
            if (!m_base->terminationRequested())
                throw;
        }
    } catch (...) {
        // No destructor runs for a window whose construction failed: its parts go here, the
        // settings stay as stored.
        m_settings.reset();
        tearDown(false);
        throw;
    }
}

TfmMainVestora::~TfmMainVestora() {
    // A window going without a close query keeps its placement; every control is still there.
    if (m_settings)
        m_settings->saveWithoutCloseQuery();
    m_settings.reset();
    tearDown(true);
}

void TfmMainVestora::tearDown(bool whole) {
    // The data layer goes silent before any part of the window goes, so none of its signals
    // reaches a slot of a half-built or half-destroyed window. A whole window hears the
    // connection close first, so the widgets bound to the data let go of its rows.
    const auto silence = [this] {
        m_data->blockSignals(true);
        for (QObject *part : m_data->findChildren<QObject *>())
            part->blockSignals(true);
    };
    if (!whole)
        silence();
    m_data->ADOConnection->close();
    silence();
    delete takeCentralWidget();
    delete m_data;
    m_data = nullptr;
}

void TfmMainVestora::runCommand(const std::function<void()> &command) {
    m_commands->run(command);
}

void TfmMainVestora::bindData() {
    Table *card = m_data->tblCard;
    card->onNewRecord = [this](Table &t) { tblCardNewRecord(t); };
    card->beforePost = [this](Table &t) { tblCardBeforePost(t); };
    card->afterPost = [this](Table &t) { tblCardAfterPost(t); };
    connect(card, &Table::stateChanged, this, &TfmMainVestora::updateNavigator);
    connect(card, &Table::currentChanged, this, &TfmMainVestora::updateNavigator);
    connect(card, &Table::rowsReset, this, &TfmMainVestora::updateNavigator);
    connect(card, &Table::rowInserted, this, &TfmMainVestora::updateNavigator);
    connect(card, &Table::rowRemoved, this, &TfmMainVestora::updateNavigator);
    connect(m_data->ADOConnection, &Connection::connectedChanged, this,
            &TfmMainVestora::updateNavigator);

    updateNavigator();
}

void TfmMainVestora::updateNavigator() {
    Table *card = m_data->tblCard;
    const bool open = card->isOpen();
    const bool editing = card->state() == Table::Edit || card->state() == Table::Insert;
    const bool canModify = open && card->canModify();
    const bool atFirst = card->isEmpty() || card->recNo() <= 0;
    const bool atLast = card->isEmpty() || card->recNo() >= card->recordCount() - 1;
    const MainActions &a = *m_actions;
    a.dxBarDBNavFirst1->setEnabled(open && !atFirst);
    a.dxBarDBNavPrev1->setEnabled(open && !atFirst);
    a.dxBarDBNavNext1->setEnabled(open && !atLast);
    a.dxBarDBNavLast1->setEnabled(open && !atLast);
    a.dxBarDBNavInsert1->setEnabled(canModify);
    a.dxBarDBNavEdit1->setEnabled(canModify && !editing);
    a.dxBarDBNavPost1->setEnabled(open && editing);
    a.dxBarDBNavCancel1->setEnabled(open && editing);
    a.DataSetDelete1->setEnabled(canModify && !card->isEmpty());
    a.dxBarDBNavRefresh1->setEnabled(open);
}

void TfmMainVestora::dxCloseClick() {
    close();
}

void TfmMainVestora::showEvent(QShowEvent *event) {
    QMainWindow::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_settings->restore();
        FormShow();
    }
}

void TfmMainVestora::FormShow() {
    m_settings->loadToolbarLayout();
}

void TfmMainVestora::closeEvent(QCloseEvent *event) {
    if (!m_closed) {
        bool close = false;
        runCommand([&] { close = confirmUnsavedCard(); });
        if (!close) {
            event->ignore();
            return;
        }
        m_closed = true;
        m_settings->save();
        FormClose();
    }
    event->accept();
}

void TfmMainVestora::FormClose() {
    m_data->ADOConnection->close();
    QApplication::processEvents();
}
