// The toolbar "Главная панель" and its drop-down menus, built from a designed layout that a
// stored or customised one can replace.
#include "calibration.h"
#include "commands.h"
#include "importdialog.h"
#include "mainwindow.h"
#include "otherchanges.h"
#include "prompter.h"
#include "serverbase.h"
#include "themeicon.h"
#include "toolbarcustomizedialog.h"

#include <QAction>

namespace {

// Builds one link by name, optionally starting a group; its other ItemLink fields keep their
// defaults.
ItemLink link(const QString &name, bool beginGroup = false) {
    ItemLink l;
    l.itemName = name;
    l.beginGroup = beginGroup;
    return l;
}

QList<ItemLink> links(std::initializer_list<const char *> names) {
    // A name starting with "|" begins a group.
    QList<ItemLink> result;
    for (const char *name : names) {
        const QString text = QString::fromLatin1(name);
        // For example, "|dxBaseOpen" gives the link dxBaseOpen with beginGroup set; names are read
        // as Latin-1.
        result.append(text.startsWith(u'|') ? link(text.mid(1), true) : link(text));
    }
    return result;
}

} // namespace

// Registers the commands with a new BarManager and declares the sub-items, then sets the designed
// layout and takes its first bar as the window's toolbar. The layout refers to items only by the
// names registered here.
void TfmMainVestora::createBars() {
    using Kind = BarManager::Kind;
    auto *manager = new BarManager(this);
    const QString &commands = BarManager::defaultCategory;
    const QString &navigator = BarManager::navigatorCategory;

    const MainActions &a = *m_actions;
    // The table's commands in the customisation's list, in the order it shows them.
    QList<QAction *> offered;
    offered << a.aPrintMaster << a.aFirmName << a.aBaseOpen << a.aBaseNew << a.aBaseSaveAs
            << a.aPrintLagre << a.aPrintMidle << a.aPrintSmall << a.aPrintMahual
            << a.aDesignerReport << a.DataSetDelete1 << a.aSelectAll;
    offered << a.dxEditCut1 << a.dxEditCopy1 << a.dxEditPaste1 << a.dxEditUndo1 << a.dxEditRedo1
            << a.dxEditClear1 << a.dxEditSelectAll1 << a.aAbout << a.aExit;
    offered << a.aSelectChangedPrices << a.aChangePrices << a.aPriceHistory << a.aImportMarkCodes
            << a.aPrintMarkCodes;
    // Each offered command is registered under its action's object name in the commands category,
    // in the order of the list above.
    for (QAction *c : offered)
        manager->addButton(c->objectName(), c, commands);
    // The import, server and calibration actions are created here and registered after the table's
    // commands, in the same category.
    QAction *aImportGoods = createImportGoodsAction(this);
    manager->addButton(aImportGoods->objectName(), aImportGoods, commands);
    for (QAction *a : createServerActions(this))
        manager->addButton(a->objectName(), a, commands);
    QAction *aPrinterCalibration = createPrinterCalibrationAction(this);
    manager->addButton(aPrinterCalibration->objectName(), aPrinterCalibration, commands);
    watchOtherChanges(this);
    // Registered with BarManager::CaptionGlyph, unlike the commands above.
    manager->addButton("dxMultiSelect", a.dxMultiSelect, commands, BarManager::CaptionGlyph);
    // The toolbar's own buttons for two commands, not offered a second time.
    manager->addButton("dxBarButton3", a.aPrintMaster, QString());
    manager->addButton("dxBaseOpen", a.aBaseOpen, QString());

    // The navigator buttons form their own category. dxBarDBNavDelete1 reuses DataSetDelete1, the
    // same action also offered among the commands.
    manager->addButton("dxBarDBNavFirst1", a.dxBarDBNavFirst1, navigator);
    manager->addButton("dxBarDBNavPrev1", a.dxBarDBNavPrev1, navigator);
    manager->addButton("dxBarDBNavNext1", a.dxBarDBNavNext1, navigator);
    manager->addButton("dxBarDBNavLast1", a.dxBarDBNavLast1, navigator);
    manager->addButton("dxBarDBNavInsert1", a.dxBarDBNavInsert1, navigator,
                       BarManager::CaptionGlyph);
    manager->addButton("dxBarDBNavEdit1", a.dxBarDBNavEdit1, navigator);
    manager->addButton("dxBarDBNavDelete1", a.DataSetDelete1, navigator, BarManager::CaptionGlyph);
    manager->addButton("dxBarDBNavPost1", a.dxBarDBNavPost1, navigator);
    manager->addButton("dxBarDBNavCancel1", a.dxBarDBNavCancel1, navigator);
    manager->addButton("dxBarDBNavRefresh1", a.dxBarDBNavRefresh1, navigator);

    // Four sub-items whose links the layout gives below. The first one's icon tries two theme
    // names before falling back to the style's folder icon.
    manager->addSubItem("dxBarContainerItem1", "Файл", Kind::Container,
                        themeIcon({"system-file-manager", "folder"}, QStyle::SP_DirIcon),
                        BarManager::CaptionGlyph);
    manager->addSubItem("dxBarContainerItem2", "Редактирование", Kind::Container);
    manager->addSubItem("dxBarSubItem1", "Редактирование", Kind::SubItem);
    manager->addSubItem("dxBarSubItem2", "Печать", Kind::SubItem, {}, BarManager::Caption);

    BarLayout design;
    design.menusShowRecentItemsFirst = true;
    design.showFullMenusAfterDelay = true;
    design.menuAnimations = 2; // sliding
    design.showHint = true;
    Bar main;
    main.caption = "Главная панель";
    main.dockedDockControl = "fmMainVestora.dxBarDockControl1";
    main.dockControl = "fmMainVestora.dxBarDockControl1";
    main.oneOnRow = true;
    main.floatClientWidth = 23;
    main.floatClientHeight = 22;
    // The toolbar holds the first container and the print sub-item, then dxBarButton3 and the open
    // button, the navigator buttons as one group, and multi-select last.
    main.links =
        links({"dxBarContainerItem1", "dxBarSubItem2", "dxBarButton3", "|dxBaseOpen",
               "|dxBarDBNavInsert1", "dxBarDBNavEdit1", "dxBarDBNavDelete1", "dxBarDBNavPost1",
               "dxBarDBNavCancel1", "dxBarDBNavRefresh1", "|dxMultiSelect"});
    design.bars = {main};
    // Sub-items nest by name: dxBarContainerItem1 holds dxBarSubItem1, which holds
    // dxBarContainerItem2. dxBarSubItem2 is both on the toolbar and inside dxBarContainerItem1.
    design.subItems["dxBarContainerItem1"] = {
        false, links({"dxBarSubItem1", "dxBarSubItem2", "aPrintMaster", "aFirmName", "|aBaseOpen",
                      "aBaseNew", "aBaseSaveAs", "|aServerConnect", "aServerBaseNew",
                      "aServerBaseSaveAs", "|aImportGoods", "|dxMultiSelect", "|aAbout", "aExit"})};
    design.subItems["dxBarContainerItem2"] = {
        false, links({"dxBarDBNavInsert1", "dxBarDBNavPost1", "|dxBarDBNavDelete1",
                      "dxBarDBNavCancel1", "dxBarDBNavRefresh1"})};
    design.subItems["dxBarSubItem1"] = {true, links({"dxBarContainerItem2"})};
    design.subItems["dxBarSubItem2"] = {
        true, links({"aPrintLagre", "aPrintMidle", "aPrintSmall", "aPrintMahual",
                     "|aDesignerReport", "aPrintMaster", "aPrinterCalibration",
                     "|aSelectChangedPrices", "|aImportMarkCodes", "aPrintMarkCodes"})};
    // The designed layout is also what the dialog's reset button restores.
    manager->setDesigned(design);
    m_toolBar = manager->bar(0);

    // The dialog runs through runCommand and m_prompter. Only an accepted dialog's edited copy is
    // applied; cancelling leaves the bars as they were.
    connect(manager, &BarManager::customizeRequested, this, [this, manager] {
        runCommand([&] {
            ToolbarCustomizeDialog dialog(manager, this);
            if (m_prompter->exec(&dialog) == QDialog::Accepted)
                manager->apply(dialog.result());
        });
    });
}
