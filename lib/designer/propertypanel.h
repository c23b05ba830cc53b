/*
 * Declares the panel widget that edits object and band properties. It holds one editor widget per
 * object property in a hash keyed by the property, and a separate set of controls for the current
 * band. The add helpers differ by the kind of value they edit (number, flag, colour, choice), and
 * each takes the property it edits. `refresh` is a public slot, and `editTextRequested` is the one
 * signal the panel declares. The accessors hand out the individual editors, so their state can be
 * read or driven from outside the panel.
 */
#pragma once

#include <QHash>
#include <QWidget>

#ifndef Q_MOC_RUN
#include "objectproperty.h"
#include "objectref.h"
#endif

class DesignerDocument;
class DesignerPrompts;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;

// The properties of the selected objects (shown as the first of them has them; a change goes
// to all that have the property), or of the current band when no object is selected.
class PropertyPanel : public QWidget {
    Q_OBJECT

public:
    PropertyPanel(DesignerDocument *document, DesignerPrompts *prompts, QWidget *parent = nullptr);

    // Gives nullptr for a property that has no entry in `m_editors`, since `QHash::value` returns
    // a default-constructed pointer for a missing key.
    QWidget *editor(ObjectProperty property) const { return m_editors.value(property); }
    QLineEdit *nameEdit() const { return m_name; }
    // Says whether the sample tag's value suits the barcode's symbology.
    QLabel *barcodeCheck() const { return m_barcodeCheck; }
    QComboBox *bandKindBox() const { return m_bandKind; }
    QComboBox *bandSourceBox() const { return m_bandSource; }
    QDoubleSpinBox *bandHeightBox() const { return m_bandHeight; }

public Q_SLOTS:
    void refresh();

Q_SIGNALS:
    void editTextRequested();

private:
    void addDouble(ObjectProperty property, const QString &label, double maximum,
                   const QString &suffix);
    void addBool(ObjectProperty property, const QString &label);
    void addColor(ObjectProperty property, const QString &label, bool canBeNone);
    void addChoice(ObjectProperty property, const QString &label, const QStringList &items,
                   const QVariantList &values = {});
    void addRow(ObjectProperty property, const QString &label, QWidget *editor);
    void commit(ObjectProperty property, const QVariant &value);
    void showValue(ObjectProperty property, const QVariant &value);
    void choosePicture();
    void commitBand();
    void commitName();
    void showFont(const QString &family);
    void checkBarcode(const ObjectRef &ref);
    QWidget *buildBandBox();

    DesignerDocument *m_document;
    DesignerPrompts *m_prompts;
    QGroupBox *m_objectBox;
    QFormLayout *m_form;
    QHash<ObjectProperty, QWidget *> m_editors;
    // Each of these widget pointers starts as nullptr, so its accessor returns null until the
    // pointer is assigned.
    QLineEdit *m_name = nullptr;
    QLabel *m_barcodeCheck = nullptr;
    QLabel *m_hint = nullptr;
    QGroupBox *m_bandBox = nullptr;
    QComboBox *m_bandKind = nullptr;
    QLineEdit *m_bandName = nullptr;
    QDoubleSpinBox *m_bandHeight = nullptr;
    QComboBox *m_bandSource = nullptr;
    QCheckBox *m_bandSplit = nullptr;
    bool m_refreshing = false;
};
