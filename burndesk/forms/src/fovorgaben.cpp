/*
 * A dialog for browsing and editing the records of the orders dataset (dm_.Auftraege()). A
 * sortable table above a splitter lists the orders, and a scrolling panel below shows the current
 * order's fields in group boxes. A navigator row of tool buttons and matching shortcuts drives the
 * work. Each field widget is registered in bindings_ by column name, with a load function that
 * fills it from the dataset and an optional finish function that takes a pending entry. Operator
 * actions go through handle(), which asks session_ for a Reaction; apply() then carries out each
 * effect on the dataset and showAfter() updates the window. The loading_ flag stops widgets that
 * the code itself fills from writing their values back.
 */
#include "burndesk/fovorgaben.h"

#include "burndesk/displayformat.h"
#include "burndesk/orderfields.h"
#include "data/shared.h"
#include "records/datetime.h"
#include "records/shownstatus.h"
#include "records/texts.h"

#include <qzlib/dialogs.h>
#include <qzlib/ini.h>
#include <qzlib/log.h>
#include <qzlib/msg.h>
#include <qzlib/str.h>
#include <trail/reader.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>

namespace htrb::desk {

namespace {

using K = EditKind;

// Places a named group box in the panel's grid layout. buildPanel looks each FieldDesc group up by
// this name with at(), so every group a field names must appear in kGroups.
struct GroupPlace {
    const char* name;
    int row, col, rowSpan, colSpan;
};
// Order data, durations, voltages and gate along the top, the positions below them; the
// temperature, trend and PID groups in the last column, so that all fit a 1920 x 1080 screen.
const GroupPlace kGroups[] = {
    {"Auftrag", 0, 0, 1, 1},    {"Dauer", 0, 1, 1, 1},      {"Spannung", 0, 2, 1, 1},   {"Gate", 0, 3, 1, 1},
    {"Temperatur", 0, 4, 1, 1}, {"Ices Trend", 1, 4, 1, 1}, {"PID Regler", 2, 4, 1, 1},
};

// Coefficient families of the positions: prefix, caption, format.
struct Family {
    // The prefix is joined with the position number and side by posColumn, for example "RTH_"
    // gives "RTH_03_POS". The format string is passed on to TNumberEdit.
    const char* prefix;
    const char* caption;
    const char* format;
};
// Four families, each with a Pos and a Neg side, give eight coefficient columns per position. They
// fill grid columns 4 to 11 in this order, both in the caption row and in each position row.
const Family kFamilies[] = {{"RTH_", "R<SUB> th,j,c</SUB>", ",0.000 K/W"},
                            {"A_", "A", ",0.0 K/V²"},
                            {"B_", "B", ",0.0 K/V"},
                            {"C_", "C", ",0.0 °C"}};

// The default gate warning, used when the ini file has no "Gatewarnung" entry. It is joined as
// quoted CSV for the default, split back into lines, and shown one per line in GateMemo.
const QStringList kDefaultGateLines{"  ! ACHTUNG !",
                                    "",
                                    "  Anschluss Gateleitungen: ",
                                    "  Emitter-Sense oder Emitter des Prüfmoduls ",
                                    "  mit brauner Buchse (Minusseite) bzw. ",
                                    "  blauer Buchse (Plusseite) verbinden."};

// Pads the position number to two digits: posColumn("A_", 3, "_POS") gives "A_03_POS" and
// posColumn("N", 12) gives "N12". A number of 100 or more would give three digits.
QString posColumn(const char* prefix, int k, const char* suffix = "") {
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(k, 2, 10, QChar('0')) +
           QString::fromLatin1(suffix);
}

// Matches the device-name columns that posColumn("N", k) builds for k from 1 to 99, such as "N05".
// Any other three-character column starting with N matches as well.
bool isDeviceName(const QString& column) {
    return column.size() == 3 && column.startsWith(u'N');
}

// Captions with <SUB> tags need rich text, or the tags would be shown literally.
QLabel* richLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::RichText);
    return l;
}

// Writes the edit text only when it differs, so reloading the same value leaves the combo's line
// edit untouched.
void setComboText(QComboBox* box, const QString& text) {
    if (box->currentText() != text) box->setEditText(text);
}

// "Neuer Datensatz": a white sheet with a green plus. The style's plain file icon is grey and
// looks disabled next to the coloured ones.
QIcon newRecordIcon() {
    // A 32 x 32 pixmap on a transparent background. The polygon is a sheet with one corner cut
    // from (20,2) to (26,8).
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(60, 60, 60), 2));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygon({{6, 2}, {20, 2}, {26, 8}, {26, 30}, {6, 30}}));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 150, 40));
    // The two bars cross at (16,19) and form the plus: the horizontal one spans x 9 to 23, the
    // vertical one y 12 to 26.
    p.drawRect(9, 17, 14, 4);
    p.drawRect(14, 12, 4, 14);
    return QIcon(pm);
}

} // namespace

// ---------------------------------------------------------------------------------------------
TFoVorgabenMessreihe::TFoVorgabenMessreihe(TDMhtrb& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), dm_(dm) {
    setObjectName("FoVorgabenMessreihe");
    setWindowTitle("Bearbeiten Vorgaben Messreihe");
    // Matches the lower bound that DefaultSize applies.
    setMinimumSize(1000, 824);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    // buildGrid and buildPanel add their widgets to splitter_, so the splitter must exist before
    // they run. The grid goes first, so it is the upper pane.
    buildToolbar(layout);
    // The operator can move the border between the order list and the detail panel.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_, 1);
    buildGrid(layout);
    buildPanel(layout);

    // Restores the column widths and order kept under kGridSection. The Close effect in apply()
    // saves them back.
    LoadGridLayout(*Auftraegegrid->horizontalHeader(), kGridSection);
    // The longest status shows whole, whatever width an older layout kept.
    const int status =
        int(std::find_if(OrderGridColumns().begin(), OrderGridColumns().end(),
                         [](const GridColumn& c) { return QLatin1String(c.column) == "STATUS"; }) -
            OrderGridColumns().begin());
    // The widest shown status text plus 16 px of padding. The status column is only ever widened
    // here, never narrowed.
    int statusWidth = 0;
    for (const QString& text : ShownStatusTexts())
        statusWidth = std::max(statusWidth, Auftraegegrid->fontMetrics().horizontalAdvance(text) + 16);
    if (Auftraegegrid->columnWidth(status) < statusWidth) Auftraegegrid->setColumnWidth(status, statusWidth);
    // fillPickLists looks up the combos bound by buildPanel, so it must run after buildPanel.
    fillPickLists();
    gateLines_ =
        qz::SplitCsv(qz::IniReadString("Programm", "Gatewarnung", qz::JoinQuotedCsv(kDefaultGateLines)));
    GateMemo->setText(gateLines_.join('\n'));
}

void TFoVorgabenMessreihe::buildToolbar(QVBoxLayout* layout) {
    auto* bar = new QHBoxLayout;
    // One navigator action: the button it drives, its tooltip text, the standard icon and its
    // shortcut.
    struct NavDef {
        NavButton button;
        const char* hint;
        QStyle::StandardPixmap icon;
        QKeySequence key;
    };
    const NavDef navs[] = {
        {NavButton::First, "Erster Datensatz", QStyle::SP_MediaSkipBackward, Qt::CTRL | Qt::Key_Home},
        {NavButton::Prior, "Vorheriger Datensatz", QStyle::SP_MediaSeekBackward, Qt::CTRL | Qt::Key_PageUp},
        {NavButton::Next, "Nächster Datensatz", QStyle::SP_MediaSeekForward, Qt::CTRL | Qt::Key_PageDown},
        {NavButton::Last, "Letzter Datensatz", QStyle::SP_MediaSkipForward, Qt::CTRL | Qt::Key_End},
        {NavButton::Insert, "Neuer Datensatz", QStyle::SP_FileIcon, Qt::CTRL | Qt::Key_N},
        {NavButton::Copy, "Datensatz kopieren", QStyle::SP_FileDialogNewFolder, Qt::CTRL | Qt::Key_K},
        {NavButton::Delete, "Datensatz löschen", QStyle::SP_TrashIcon, Qt::CTRL | Qt::Key_Delete},
        {NavButton::Edit, "Bearbeiten", QStyle::SP_FileDialogDetailedView, Qt::Key_F2},
        {NavButton::Post, "Speichern", QStyle::SP_DialogSaveButton, Qt::CTRL | Qt::Key_S},
        {NavButton::Cancel, "Abbrechen", QStyle::SP_DialogCancelButton, Qt::Key_Escape},
        {NavButton::Refresh, "Neu laden", QStyle::SP_BrowserReload, Qt::Key_F5},
    };
    auto* navi = new QWidget(this);
    navi->setObjectName("DBNavi");
    auto* naviLayout = new QHBoxLayout(navi);
    naviLayout->setContentsMargins(0, 0, 0, 0);
    for (const NavDef& n : navs) {
        auto* b = new QToolButton(navi);
        // Insert gets the drawn icon; every other action uses the style's standard icon.
        b->setIcon(n.button == NavButton::Insert ? newRecordIcon() : style()->standardIcon(n.icon));
        // Every action of the navigator has a key, named in its tooltip; it acts at once, as a
        // click does, and only while the button is enabled.
        auto* key = new QShortcut(n.key, this);
        // The shortcut also checks isVisible. So while updateNavigator hides the Delete button,
        // its key does nothing either.
        connect(key, &QShortcut::activated, this, [this, b, n] {
            if (b->isEnabled() && b->isVisible()) navigate(n.button);
        });
        // Stored per button so the key can be looked up elsewhere.
        navKeys_[n.button] = n.key;
        // Gives the hint followed by the key in the platform's own notation, for example
        // "Speichern (Ctrl+S)".
        b->setToolTip(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(n.hint),
                                                    n.key.toString(QKeySequence::NativeText)));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, n] { navigate(n.button); });
        naviLayout->addWidget(b);
        // updateNavigator reaches these with at(), so every button it names has to be created
        // here.
        nav_[n.button] = b;
    }
    bar->addWidget(navi);
    auto* back = new QPushButton("zurück", this);
    auto* voltages = new QPushButton("Spannungen berechnen", this);
    auto* dut1 = new QPushButton("DUT1 ==> Alle", this);
    dut1->setToolTip("Kopiere alle Einstellungen von DUT 1 für alle DUTs");
    connect(back, &QPushButton::clicked, this, &TFoVorgabenMessreihe::closeEditor);
    connect(voltages, &QPushButton::clicked, this, &TFoVorgabenMessreihe::computeVoltages);
    connect(dut1, &QPushButton::clicked, this, &TFoVorgabenMessreihe::copyDut1ToAll);
    for (QPushButton* b : {back, voltages, dut1}) {
        // Push buttons in a QDialog are auto-default, so Return in a field would press "zurück".
        // Turning that off keeps Return inside the fields.
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    bar->addStretch(1);
    // Filled in currentOrderChanged with the change-trail text of the current order.
    lastChange_ = new QLabel(this);
    lastChange_->setObjectName("LetzteAenderung");
    bar->addWidget(lastChange_);
    layout->addLayout(bar);
}

// Builds the order table. It views model_ through proxy_, which sorts on the Qt::UserRole data,
// locale-aware and without regard to case.
void TFoVorgabenMessreihe::buildGrid(QVBoxLayout* layout) {
    Auftraegegrid = new QTableView(this);
    Auftraegegrid->setObjectName("Auftraegegrid");
    proxy_.setSourceModel(&model_);
    proxy_.setSortRole(Qt::UserRole);
    proxy_.setSortCaseSensitivity(Qt::CaseInsensitive);
    proxy_.setSortLocaleAware(true);
    Auftraegegrid->setModel(&proxy_);
    Auftraegegrid->setSortingEnabled(true);
    Auftraegegrid->sortByColumn(0, Qt::AscendingOrder);
    Auftraegegrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    Auftraegegrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is read-only; all changes go through the panel below it.
    Auftraegegrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Auftraegegrid->verticalHeader()->hide();
    Auftraegegrid->setWordWrap(false);
    Auftraegegrid->horizontalHeader()->setSectionsMovable(true);
    Auftraegegrid->horizontalHeader()->setStretchLastSection(true);
    // Follows the operator's row choice into the dataset. The proxy row is mapped to the source
    // row to find its key, and the dataset record with that key becomes current. Changes made
    // while loading_ is set, or while the session allows no moves, are ignored.
    connect(Auftraegegrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (loading_ || !session_.actions().move) return;
                const QVariant key = model_.keyAt(proxy_.mapToSource(current).row());
                // A row without a key leaves the dataset where it was, but the panel is still
                // refreshed.
                if (!key.isNull()) dm_.Auftraege().locate("AUFTRAGKEY", key);
                currentOrderChanged();
            });
    const QFontMetrics fm(Auftraegegrid->font());
    // Fits the first column to a sample text plus 16 px of padding.
    Auftraegegrid->setColumnWidth(0, fm.horizontalAdvance(QStringLiteral("HTRB-2024-001 240131100705")) + 16);
    splitter_->addWidget(Auftraegegrid);
}

// The widget's object name becomes its column, and bindings_ holds one entry per column. Binding
// the same column again replaces the earlier entry. Memo, Check and Mode fields pass no finish
// function.
void TFoVorgabenMessreihe::bind(const QString& column, QWidget* widget,
                                std::function<void(const QVariant&)> load, std::function<bool()> finish) {
    widget->setObjectName(column);
    bindings_[column] = {widget, std::move(load), std::move(finish)};
}

// The navigator's buttons take no focus, so the edit the operator typed into last has not
// finished: its entry is taken first. False when it was refused.
bool TFoVorgabenMessreihe::finishFocusedEntry() {
    // The binding whose widget is, or contains, the focus widget is used. This covers the line
    // edit inside a combo box. With no focus widget or no match there is nothing to take, and the
    // result is true.
    const QWidget* focused = focusWidget();
    for (auto& [column, b] : bindings_)
        if (focused && (b.widget == focused || b.widget->isAncestorOf(focused)))
            return b.finish ? b.finish() : true;
    return true;
}

// Creates the editor for one column according to its kind and wires its signals to fieldEdited or
// takeText. It also registers the editor with its load and finish functions, and returns the new
// widget for the caller to place.
QWidget* TFoVorgabenMessreihe::makeEdit(const FieldDesc& d, const QString& column) {
    QWidget* w = nullptr;
    switch (d.kind) {
    case K::Text: {
        auto* e = new QLineEdit;
        auto finish = [this, e, column, caption = QString::fromUtf8(d.caption), max = d.maxLength] {
            return takeText(column, caption, e, max);
        };
        // editingFinished comes on Return or on focus loss. takeText clears the modified flag
        // first, so the second of the two signals writes nothing.
        connect(e, &QLineEdit::editingFinished, this, finish);
        // textEdited is sent only for the operator's typing, not for setText in load.
        connect(e, &QLineEdit::textEdited, this, &TFoVorgabenMessreihe::operatorStartsEntry);
        bind(
            column, e, [e](const QVariant& v) { e->setText(v.toString()); }, finish);
        w = e;
        break;
    }
    case K::Pick: {
        auto* box = new QComboBox;
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        auto commit = [this, box, column] {
            if (!loading_) fieldEdited(column, box->currentText());
        };
        // activated is sent only when the operator picks an item, so a chosen entry is stored at
        // once. A typed text waits for editingFinished.
        connect(box, &QComboBox::activated, this, commit);
        auto finish = [this, box, column, caption = QString::fromUtf8(d.caption), max = d.maxLength] {
            return takeText(column, caption, box->lineEdit(), max);
        };
        connect(box->lineEdit(), &QLineEdit::editingFinished, this, finish);
        connect(box->lineEdit(), &QLineEdit::textEdited, this, &TFoVorgabenMessreihe::operatorStartsEntry);
        bind(
            column, box, [box](const QVariant& v) { setComboText(box, v.toString()); }, finish);
        w = box;
        break;
    }
    case K::Memo: {
        auto* memo = new QPlainTextEdit;
        memo->setMaximumHeight(60);
        memo->setTabChangesFocus(true); // Tab moves on to the next field, as in every other field
        // textChanged also fires for setPlainText, which is why loading_ is checked. The memo has
        // no finish function: every accepted change goes straight to fieldEdited.
        connect(memo, &QPlainTextEdit::textChanged, this,
                [this, memo, column, caption = QString::fromUtf8(d.caption), max = d.maxLength] {
                    if (loading_) return;
                    const QString refusal = TextTooLongNotice(caption, memo->toPlainText(), max);
                    if (refusal.isEmpty()) return fieldEdited(column, memo->toPlainText());
                    // The change that made it too long is taken back; what was there stays.
                    loading_ = true;
                    // Restoring with loading_ set keeps the textChanged this causes from being
                    // taken as an entry.
                    memo->setPlainText(dm_.Auftraege().value(column).toString());
                    memo->moveCursor(QTextCursor::End);
                    loading_ = false;
                    qz::ShowNotice(refusal);
                });
        bind(column, memo, [memo](const QVariant& v) {
            // Comparing first keeps the cursor and the undo history when the value has not
            // changed.
            if (memo->toPlainText() != v.toString()) memo->setPlainText(v.toString());
        });
        w = memo;
        break;
    }
    case K::Date: {
        auto* date = new QDateTimeEdit;
        date->setCalendarPopup(true);
        // The column holds a date only: a time would be shown but not kept.
        date->setDisplayFormat("dd.MM.yyyy");
        auto finish = [this, date, column] {
            // The stored value is converted the same way load shows it, with a null value as
            // qz::NoDate(). So leaving the field without a change writes nothing.
            const QVariant v = dm_.Auftraege().value(column);
            const QDate stored = v.isNull() ? qz::NoDate() : NumberToDateTime(v.toDouble()).date();
            if (!loading_ && date->date() != stored)
                fieldEdited(column, DateTimeToNumber(QDateTime(date->date(), QTime(0, 0))));
            return true;
        };
        connect(date, &QDateTimeEdit::editingFinished, this, finish);
        // dateTimeChanged also fires for the setDateTime in load. operatorStartsEntry ignores it
        // then because loading_ is set.
        connect(date, &QDateTimeEdit::dateTimeChanged, this, &TFoVorgabenMessreihe::operatorStartsEntry);
        bind(
            column, date,
            [date](const QVariant& v) {
                date->setDateTime(v.isNull() ? QDateTime(qz::NoDate(), QTime())
                                             : NumberToDateTime(v.toDouble()));
            },
            finish);
        w = date;
        break;
    }
    case K::Number:
    case K::SetTemp: {
        // Format, range, limits and null handling come from the field description. The edit
        // reports accepted values through valueEdited and rejected input through refused.
        auto* n = new TNumberEdit({d.format, d.ranged, d.min, d.max, d.nullText, d.nullable});
        n->setReadOnly(d.readOnly);
        connect(n, &TNumberEdit::valueEdited, this,
                [this, column](const QVariant& v) { fieldEdited(column, v); });
        connect(n, &TNumberEdit::refused, this, [](const QString& reason) { qz::ShowNotice(reason); });
        connect(n, &QLineEdit::textEdited, this, &TFoVorgabenMessreihe::operatorStartsEntry);
        bind(
            column, n, [n](const QVariant& v) { n->setFieldValue(v); }, [n] { return n->finishEntry(); });
        w = n;
        break;
    }
    case K::Check: {
        auto* c = new QCheckBox(QString::fromUtf8(d.caption));
        connect(c, &QCheckBox::clicked, this, [this, c, column](bool on) {
            // The first check is a precondition: it asks for the password while the lock is on.
            // The second sees whether the answer lifted the lock.
            if (IsPidLockedColumn(column) && pidLock_) requestPidUnlock();
            if (IsPidLockedColumn(column) && pidLock_) {
                c->setChecked(!on); // locked: the click changes nothing
                return;
            }
            // A check box is stored as 1 or 0, and load treats only the value 1 as checked.
            fieldEdited(column, on ? 1 : 0);
        });
        bind(column, c, [c](const QVariant& v) { c->setChecked(v.toInt() == 1); });
        w = c;
        break;
    }
    case K::Mode: {
        auto* box = new QComboBox;
        for (const QString& mode : ControlModeTexts(ControlModeWording::Chosen))
            box->addItem(mode);
        // The combo index itself is stored as the mode value.
        connect(box, &QComboBox::activated, this, [this, column](int index) { fieldEdited(column, index); });
        bind(column, box, [box](const QVariant& v) {
            bool ok = false;
            const int mode = v.toInt(&ok);
            // Only 0 to 2 select an item; a null or any other value, such as 3, leaves the combo
            // blank. setCurrentIndex does not send activated, so loading never writes back.
            box->setCurrentIndex(ok && mode >= 0 && mode <= 2 ? mode : -1);
        });
        w = box;
        break;
    }
    }
    return w;
}

// Lays out one group box per kGroups entry and fills each with a label and an editor per field, in
// the order of EditorFields(). A second column, if any, goes into grid column 2.
void TFoVorgabenMessreihe::buildPanel(QVBoxLayout* layout) {
    SBVersuchdaten = new QScrollArea(this);
    SBVersuchdaten->setObjectName("SBVersuchdaten");
    SBVersuchdaten->setWidgetResizable(true);
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    std::map<QString, QGridLayout*> groups;
    for (const GroupPlace& g : kGroups) {
        auto* box = new QGroupBox(QString::fromUtf8(g.name), panel);
        groups[g.name] = new QGridLayout(box);
        grid->addWidget(box, g.row, g.col, g.rowSpan, g.colSpan, Qt::AlignTop);
    }
    for (const FieldDesc& d : EditorFields()) {
        QGridLayout* g = groups.at(d.group);
        if (d.kind == K::SetTemp) {
            // All SetTemp fields share one row. The first creates the label and a stacked widget,
            // and each SetTemp editor becomes one page of it. temperatureRule shows the page for
            // the current control mode.
            if (!setTempStack_) {
                setTempStack_ = new QStackedWidget(panel);
                setTempLabel_ = richLabel(QString::fromUtf8(d.caption), panel);
                const int row = g->rowCount();
                g->addWidget(setTempLabel_, row, 0);
                g->addWidget(setTempStack_, row, 1);
            }
            setTempStack_->addWidget(makeEdit(d, d.column));
            continue;
        }
        const int row = g->rowCount();
        // A check box carries its own caption, so it gets no label.
        if (d.kind != K::Check) g->addWidget(richLabel(QString::fromUtf8(d.caption), panel), row, 0);
        g->addWidget(makeEdit(d, d.column), row, 1);
        if (d.column2) g->addWidget(makeEdit(d, d.column2), row, 2);
    }
    QGridLayout* gate = groups.at("Gate");
    // Not bound to any column, so its state is not stored; currentOrderChanged clears it for each
    // order. It enables the gate fields and shows the warning.
    Gateansteuerung = new QCheckBox("Gateansteuerung", panel);
    gate->addWidget(Gateansteuerung, gate->rowCount(), 0, 1, 3);
    GateMemo = new TClickLabel(panel);
    GateMemo->setObjectName("GateMemo");
    GateMemo->setStyleSheet("QLabel { color: red; font-weight: bold; }");
    GateMemo->setToolTip("Click zum verbergen");
    GateMemo->hide();
    gate->addWidget(GateMemo, gate->rowCount(), 0, 1, 3);
    connect(Gateansteuerung, &QCheckBox::clicked, this, [this](bool on) {
        for (const char* c : GateColumns())
            bindings_.at(c).widget->setEnabled(on);
        GateMemo->setVisible(on);
    });
    connect(GateMemo, &TClickLabel::clicked, GateMemo, &QWidget::hide);

    // The positions box takes rows 1 and 2 across columns 0 to 3, beside the temperature column at
    // column 4.
    grid->addWidget(buildPositions(), 1, 0, 2, 4, Qt::AlignTop);
    for (const char* c : PidLockedColumns())
        if (auto* n = qobject_cast<TNumberEdit*>(bindings_.at(c).widget))
            connect(n, &TNumberEdit::entered, this, [this](Qt::FocusReason reason) {
                if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                    requestPidUnlock();
            });
    SBVersuchdaten->setWidget(panel);
    splitter_->addWidget(SBVersuchdaten);
}

QSize TFoVorgabenMessreihe::DefaultSize(const QSize& available) {
    // The available area less 20 px in width and 40 px in height, capped at 1900 x 1010 and never
    // below 1000 x 824. For example, 1920 x 1040 available gives 1900 x 1000, and 1366 x 728 gives
    // 1346 x 824.
    return QSize(std::min(1900, available.width() - 20), std::min(1010, available.height() - 40))
        .expandedTo(QSize(1000, 824));
}

// The detail panel shows whole where the window allows it; the order list takes the rest.
void TFoVorgabenMessreihe::fitPanel() {
    // The panel's size hint plus the scroll area's frame, at most the splitter height less 150 px.
    // For a 900 px splitter and an 820 px panel, the panel gets 750 px and the list 150 px.
    const int whole = SBVersuchdaten->widget()->sizeHint().height() + 2 * SBVersuchdaten->frameWidth();
    const int panel = std::min(whole, splitter_->height() - 150);
    splitter_->setSizes({splitter_->height() - panel, panel});
}

// Row 0 holds the formula caption over columns 4 to 9, and row 1 the column captions. Each
// position k then has row k + 1: its label, the device-name edit, the Pos and Neg lamps in columns
// 2 and 3, and the eight coefficient edits.
QWidget* TFoVorgabenMessreihe::buildPositions() {
    auto* box = new QGroupBox("Positionen");
    auto* g = new QGridLayout(box);
    g->addWidget(
        richLabel("Koeffizienten T(V<SUB>f</SUB>) = A * V<SUB>f </SUB>² + B * V<SUB>f</SUB> + C", box), 0, 4,
        1, 6);
    g->addWidget(new QLabel("DUT", box), 1, 1);
    int col = 4;
    for (const Family& f : kFamilies)
        for (const char* side : {" Pos", " Neg"})
            g->addWidget(richLabel(QString::fromUtf8(f.caption) + side, box), 1, col++);
    for (int k = 1; k <= kPositions; ++k) {
        const int row = k + 1;
        g->addWidget(new QLabel(QStringLiteral("P%1").arg(k), box), row, 0);
        auto* name = new QLineEdit(box);
        // Wide enough for ten digits.
        name->setMinimumWidth(name->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
        name->setValidator(new TDeviceNameValidator(name));
        const QString n = posColumn("N", k);
        // The name column "Nkk" goes through takeText with the limit kDutNameLength and the
        // caption "DUT Pk".
        auto finish = [this, name, n, caption = QStringLiteral("DUT P%1").arg(k)] {
            return takeText(n, caption, name, kDutNameLength);
        };
        connect(name, &QLineEdit::editingFinished, this, finish);
        connect(name, &QLineEdit::textEdited, this, &TFoVorgabenMessreihe::operatorStartsEntry);
        bind(
            n, name, [name](const QVariant& v) { name->setText(v.toString()); }, finish);
        g->addWidget(name, row, 1);
        lampsPos_[k - 1] = new TLamp("Pos", QColor(200, 0, 0), box);
        lampsNeg_[k - 1] = new TLamp("Neg", QColor(0, 0, 200), box);
        g->addWidget(lampsPos_[k - 1], row, 2);
        g->addWidget(lampsNeg_[k - 1], row, 3);
        int c = 4;
        for (const Family& f : kFamilies)
            for (const char* side : {"_POS", "_NEG"}) {
                const bool rth = QLatin1String(f.prefix) == QLatin1String("RTH_");
                // Coefficient edits are plain numbers in the family's format. Only the RTH_ ones
                // are given a range, and they keep the FieldDesc default for the lower limit.
                FieldDesc d{"", "", nullptr, nullptr, K::Number, f.format};
                if (rth) {
                    d.ranged = true;
                    d.max =
                        (k >= 4 && k <= 6) ? 300 : kNoUpperLimit; // only positions 4 to 6 have an upper limit
                }
                g->addWidget(makeEdit(d, posColumn(f.prefix, k, side)), row, c++);
            }
    }
    return box;
}

void TFoVorgabenMessreihe::fillPickLists() {
    // These columns are bound in buildPanel as Pick fields, so the casts rely on those fields
    // having kind Pick.
    bauform_ = static_cast<QComboBox*>(bindings_.at("BAUFORM").widget);
    bediener_ = static_cast<QComboBox*>(bindings_.at("BEDIENER").widget);
    status_ = static_cast<QComboBox*>(bindings_.at("STATUS").widget);
    strang_ = static_cast<QComboBox*>(bindings_.at("STRANG").widget);
    // kFreieEingabe comes first, then the module type names. The operator list is refilled on each
    // showing in activate instead.
    bauform_->addItem(kFreieEingabe);
    for (const TModuldef& m : Shared().ModuleTypes)
        bauform_->addItem(m.Name);
    for (const TStrangdef& s : Shared().Strands)
        strang_->addItem(s.Ident);
    for (const QString& s : StatusTexts())
        status_->addItem(s);
}

// A typed text is taken when it fits its column; a longer one is refused with a notice and the
// edit shows the stored text again, so nothing is cut silently.
bool TFoVorgabenMessreihe::takeText(const QString& column, const QString& caption, QLineEdit* edit,
                                    int maxLength) {
    // isModified is set by typing and cleared by setText, so leaving an untouched field writes
    // nothing.
    if (!edit->isModified()) return true;
    edit->setModified(false);
    const QString refusal = TextTooLongNotice(caption, edit->text(), maxLength);
    if (refusal.isEmpty()) {
        fieldEdited(column, edit->text());
        return true;
    }
    // The edit goes back to the stored text. Returning false makes navigate stop before the action
    // the operator asked for.
    edit->setText(dm_.Auftraege().value(column).toString());
    qz::ShowNotice(refusal);
    return false;
}

// The proposed number is selected, so that what the operator types replaces it.
void TFoVorgabenMessreihe::focusProposedNumber() {
    // Used after the SelectNumber effect.
    auto* number = static_cast<QLineEdit*>(bindings_.at("MESSNR").widget);
    number->setFocus();
    number->selectAll();
}

// ---------------------------------------------------------------------------------------------
bool TFoVorgabenMessreihe::editingOrInserting() const {
    return session_.editing();
}

QWidget* TFoVorgabenMessreihe::fieldEdit(const QString& column) const {
    auto it = bindings_.find(column);
    // Gives null for an unknown column, where bindings_.at() would throw.
    return it == bindings_.end() ? nullptr : it->second.widget;
}

void TFoVorgabenMessreihe::showEvent(QShowEvent* event) {
    // Size and place are set only on the first showing, centred in the screen's available area. A
    // later showing keeps whatever size the operator gave the window.
    if (firstShow_) {
        firstShow_ = false;
        if (const QScreen* s = screen()) resize(DefaultSize(s->availableGeometry().size()));
        if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
    // Each showing fits the splitter panes again and reloads the data through activate.
    fitPanel();
    activate();
}

void TFoVorgabenMessreihe::activate() {
    // The operator list is rebuilt from Shared() on each showing, and the text already in the
    // combo is kept.
    const QString keep = bediener_->currentText();
    bediener_->clear();
    bediener_->addItems(Shared().Operators);
    setComboText(bediener_, keep);
    OrderDataset& a = dm_.Auftraege();
    try {
        // Reopening reads the orders anew. A database error is shown, and the window goes on with
        // whatever the dataset then holds.
        a.close();
        a.open();
    } catch (const fb::Error& e) {
        qz::ShowError(e.serverText());
    }
    session_.done(Effect::Reload); // reopening the orders leaves nothing being edited
    for (auto& [button, b] : nav_)
        b->setEnabled(true);
    reloadGrid();
    currentOrderChanged();
    Auftraegegrid->setFocus();
}

// The model is loaded with loading_ set, so row changes during the load are not taken as the
// operator's choice.
void TFoVorgabenMessreihe::reloadGrid() {
    loading_ = true;
    model_.load(dm_.Auftraege());
    loading_ = false;
    syncGridToDataset();
}

void TFoVorgabenMessreihe::syncGridToDataset() {
    // A key not found in the model gives -1, and the selection is left as it is.
    const int row = model_.rowOfKey(dm_.Auftraege().value("AUFTRAGKEY"));
    // With loading_ set, the row-changed handler does not locate the dataset again; the dataset is
    // already on this record.
    loading_ = true;
    if (row >= 0) {
        const QModelIndex index = proxy_.mapFromSource(model_.index(row, 0));
        Auftraegegrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                    QItemSelectionModel::Rows);
        Auftraegegrid->scrollTo(index);
    }
    loading_ = false;
}

// Searches the proxy rows for a column-0 Qt::UserRole value equal to messnr. loading_ is not set,
// so the row-changed handler locates the dataset and refreshes the panel, provided the session
// allows moves. False when no row matches.
bool TFoVorgabenMessreihe::selectOrder(const QString& messnr) {
    for (int r = 0; r < proxy_.rowCount(); ++r) {
        const QModelIndex index = proxy_.index(r, 0);
        if (index.data(Qt::UserRole).toString() == messnr) {
            Auftraegegrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                                        QItemSelectionModel::Rows);
            return true;
        }
    }
    return false;
}

void TFoVorgabenMessreihe::currentOrderChanged() {
    const OrderDataset& a = dm_.Auftraege();
    // The session learns whether a record is current and whether its status lets it be changed.
    // Its actions then decide what is enabled.
    session_.setOrder(a.recNo() >= 0, OrderEditable(a.value("STATUS").toString(), false));
    Gateansteuerung->setChecked(false);
    GateMemo->hide();
    lastChange_->setText(trail::LastChangeText(dm_.htrbDB(), dm_.Auftraege().value("AUFTRAGKEY").toInt()));
    // Fields are loaded before the rules run. positionRule must come before temperatureRule,
    // because temperatureRule reads the lamps that positionRule sets.
    refreshPanel();
    setPanelEnabled(session_.actions().fields);
    // Each change of order locks the PID fields again.
    pidLock_ = true;
    setPidWritable(false);
    positionRule();
    temperatureRule();
    updateNavigator();
}

void TFoVorgabenMessreihe::setPanelEnabled(bool on) {
    SBVersuchdaten->setEnabled(on);
    // The loop enables everything; the gate and checkbox steps after it then narrow this. That
    // order is needed, or the gate and dependent temperature fields would stay enabled.
    for (auto& [column, b] : bindings_)
        b.widget->setEnabled(on);
    Gateansteuerung->setEnabled(on);
    for (const char* c : GateColumns())
        bindings_.at(c).widget->setEnabled(on && Gateansteuerung->isChecked());
    checksChanged();
}

// Only the TNumberEdit fields are set read-only here. Locked check boxes are held back in their
// click handler instead.
void TFoVorgabenMessreihe::setPidWritable(bool writable) {
    for (const char* c : PidLockedColumns())
        if (auto* n = qobject_cast<TNumberEdit*>(bindings_.at(c).widget)) n->setReadOnly(!writable);
}

void TFoVorgabenMessreihe::requestPidUnlock() {
    // Guards against a second password dialog while one is running.
    if (unlocking_) return;
    if (pidLock_) {
        unlocking_ = true;
        // The ini value, or kDefaultPidChecksum if there is none, is what PidPasswordMatches
        // compares the input against.
        const int stored = qz::IniReadInteger("Programm", "Passwort_PID", kDefaultPidChecksum);
        const qz::DialogResult r = qz::RunDialog(
            {qz::DialogKind::Password, "Passwort PID-Regler", "Bitte geben Sie das Passwort ein"});
        unlocking_ = false;
        if (r.answer == qz::DialogAnswer::Ok && PidPasswordMatches(r.input, stored)) pidLock_ = false;
    }
    // Once unlocked, the fields stay writable until currentOrderChanged locks them again.
    if (!pidLock_) setPidWritable(true);
}

void TFoVorgabenMessreihe::refreshPanel() {
    // loading_ keeps the widgets' change signals from writing the loaded values back into the
    // dataset.
    loading_ = true;
    const OrderDataset& a = dm_.Auftraege();
    for (auto& [column, b] : bindings_) {
        b.load(a.value(column));
    }
    loading_ = false;
}

void TFoVorgabenMessreihe::updateNavigator() {
    const EditActions x = session_.actions();
    for (NavButton b : {NavButton::First, NavButton::Prior, NavButton::Next, NavButton::Last})
        nav_.at(b)->setEnabled(x.move);
    nav_.at(NavButton::Insert)->setEnabled(x.insert);
    nav_.at(NavButton::Copy)->setEnabled(x.copy);
    nav_.at(NavButton::Delete)->setEnabled(x.remove);
    // Delete is hidden, not only disabled, when the session says so.
    nav_.at(NavButton::Delete)->setVisible(x.removeShown);
    nav_.at(NavButton::Edit)->setEnabled(x.edit);
    nav_.at(NavButton::Post)->setEnabled(x.post);
    nav_.at(NavButton::Cancel)->setEnabled(x.cancel);
    nav_.at(NavButton::Refresh)->setEnabled(x.refresh);
    // The grid follows the move action, so the selection cannot leave an order that is being
    // edited.
    Auftraegegrid->setEnabled(x.move);
}

// ---------------------------------------------------------------------------------------------
// The first keystroke into a field of a changeable order puts it into editing, so that
// "Speichern" takes the entry even before the field is left.
void TFoVorgabenMessreihe::operatorStartsEntry() {
    if (!loading_) handle(EditEvent::Keystroke);
}

// A rule that changes fields (caps, voltages, DUT1 to all) puts the order into editing itself.
bool TFoVorgabenMessreihe::ensureEditing() {
    // Already editing is success. Otherwise the dataset is put into edit and the session is told
    // the outcome.
    if (session_.editing()) return true;
    const bool ok = apply(Effect::StartEdit, {});
    session_.done(Effect::StartEdit, ok);
    updateNavigator();
    return ok;
}

void TFoVorgabenMessreihe::positionRule() {
    // Works out the position lamps and name fields from the module type's contacts and the order
    // header. It can lower the currents and, while editing, writes the header changes and the
    // per-position P and M flags. Any messages are shown afterwards.
    OrderDataset& a = dm_.Auftraege();
    const bool editing = editingOrInserting();
    const bool editable = session_.actions().fields;
    TAuftragskopf before;
    // With no current record and no edit, the header keeps its default values.
    if (a.recNo() >= 0 || editing) dm_.ReadOrderHeader(before);
    TAuftragskopf h = before;
    const ContactCounts counts = ContactsOf(a.value("BAUFORM").toString(), Shared().ModuleTypes);
    const PositionState s = ApplyPositionRule(h, counts, editing);
    for (int k = 0; k < kPositions; ++k) {
        lampsPos_[k]->setLit(s.pos[k]);
        lampsNeg_[k]->setLit(s.neg[k]);
        bindings_.at(posColumn("N", k + 1)).widget->setEnabled(editable && s.nameEditable[k]);
    }
    // A current is lowered only where the order may change; a running order keeps what it has.
    const QStringList messages = editable ? ApplyCurrentCaps(h, s.devicesPos, s.devicesNeg) : QStringList();
    // Field changes are written only when the order is already being edited, or when a cap gave
    // messages and editing could be started.
    if ((editing || !messages.isEmpty()) && ensureEditing()) {
        ForEachChangedField(before, h,
                            [&](const QString& column, const QVariant& v) { a.setValue(column, v); });
        if (editing)
            for (int k = 0; k < kPositions; ++k) {
                // The flags mirror the lamps: 1 for a lit lamp, 0 otherwise.
                a.setValue(posColumn("P", k + 1), s.pos[k] ? 1 : 0);
                a.setValue(posColumn("M", k + 1), s.neg[k] ? 1 : 0);
            }
        refreshPanel();
    }
    for (const QString& m : messages)
        qz::ShowError(m, 0, false);
}

void TFoVorgabenMessreihe::temperatureRule() {
    // The control mode chooses which set-temperature edit and caption are shown. It also decides,
    // together with each side's lamp and the session, which coefficients may be changed.
    const ControlMode mode = TemperatureMode(dm_.Auftraege().value("REGELMODUS"));
    const SetTemperature t = SetTemperatureOf(mode);
    setTempStack_->setCurrentWidget(bindings_.at(t.column).widget);
    setTempLabel_->setText(QString::fromLatin1(t.label));
    const bool editable = session_.actions().fields;
    for (int k = 1; k <= kPositions; ++k)
        for (const char* side : {"_POS", "_NEG"}) {
            const bool lit = QLatin1String(side) == QLatin1String("_POS") ? lampsPos_[k - 1]->lit()
                                                                          : lampsNeg_[k - 1]->lit();
            for (const char* prefix : {"A_", "B_", "C_"})
                bindings_.at(posColumn(prefix, k, side))
                    .widget->setEnabled(CoefficientsEditable(mode, lit, editable));
            bindings_.at(posColumn("RTH_", k, side)).widget->setEnabled(RthEditable(lit, editable));
        }
}

void TFoVorgabenMessreihe::checksChanged() {
    // The panel's enabled state stands for whether the order may be changed. Each temperature
    // field also needs its check box to be ticked.
    const bool editable = SBVersuchdaten->isEnabled();
    auto checked = [&](const char* c) {
        return static_cast<QCheckBox*>(bindings_.at(c).widget)->isChecked();
    };
    bindings_.at("VORLAUF_TEMP").widget->setEnabled(editable && checked("WARTEN_BIS_TEMP"));
    bindings_.at("JEDEC_TEMP").widget->setEnabled(editable && checked("ABSCHALTEN_JEDEC"));
}

// Gives other code the same way in as the operator's own entries.
void TFoVorgabenMessreihe::enterField(const QString& column, const QVariant& value) {
    fieldEdited(column, value);
}

void TFoVorgabenMessreihe::fieldEdited(const QString& column, const QVariant& value) {
    // Values that the code loads itself never count as entries.
    if (loading_) return;
    // The value is written only if the session's reaction to the entry runs the act, which apply()
    // does for Take and Move. A database error is logged rather than shown.
    handle(EditEvent::Entry, [&] {
        try {
            dm_.Auftraege().setValue(column, value);
        } catch (const fb::Error& e) {
            qz::LogText("EDT", e.serverText());
        }
        afterFieldChange(column);
    });
}

void TFoVorgabenMessreihe::afterFieldChange(const QString& column) {
    // Setting the total duration also resets the remaining time to the same value.
    if (column == QLatin1String("DAUER_GESAMT_STD"))
        dm_.Auftraege().setValue("RESTLAUFZEIT", dm_.Auftraege().value(column));
    // Module type, device names and current limits change the positions. Device names also change
    // the lamps, so temperatureRule has to run for them too.
    if (column == QLatin1String("BAUFORM") || isDeviceName(column) || column == QLatin1String("I_MAX_POS") ||
        column == QLatin1String("I_MAX_NEG"))
        positionRule();
    if (column == QLatin1String("REGELMODUS") || isDeviceName(column)) temperatureRule();
    for (const char* check :
         {"WARTEN_BIS_TEMP", "EINREGELBETRIEB", "ABBRUCH_DELTAT", "TREND_BEACHTEN", "ABSCHALTEN_JEDEC"})
        if (column == QLatin1String(check)) {
            // A changed check box reloads the panel and re-evaluates the temperature fields that
            // depend on it.
            refreshPanel();
            checksChanged();
        }
}

// ---------------------------------------------------------------------------------------------
void TFoVorgabenMessreihe::navigate(NavButton button) {
    // An entry refused in the focused field cancels the navigation.
    if (!finishFocusedEntry()) return;
    auto moveTo = [this](int row) {
        return [this, row] {
            // An empty list moves nowhere. Otherwise the row is clamped: Prior on row 0 stays on
            // row 0, and Next with no current row (-1) goes to row 0. Setting the current index
            // lets the row-changed handler locate the record.
            if (proxy_.rowCount() == 0) return;
            Auftraegegrid->selectionModel()->setCurrentIndex(
                proxy_.index(std::clamp(row, 0, proxy_.rowCount() - 1), 0),
                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        };
    };
    const int row = Auftraegegrid->currentIndex().row();
    switch (button) {
    case NavButton::First:
        handle(EditEvent::Move, moveTo(0));
        break;
    case NavButton::Prior:
        handle(EditEvent::Move, moveTo(row - 1));
        break;
    case NavButton::Next:
        handle(EditEvent::Move, moveTo(row + 1));
        break;
    case NavButton::Last:
        handle(EditEvent::Move, moveTo(proxy_.rowCount() - 1));
        break;
    case NavButton::Insert:
        handle(EditEvent::Insert);
        break;
    case NavButton::Copy:
        handle(EditEvent::Copy);
        break;
    case NavButton::Delete:
        handle(EditEvent::Delete);
        break;
    case NavButton::Edit:
        // Only when the edit really started are the fields opened and the rules run again.
        if (handle(EditEvent::EditButton)) {
            setPanelEnabled(true);
            positionRule();
            temperatureRule();
        }
        break;
    case NavButton::Post:
        handle(EditEvent::Post);
        break;
    case NavButton::Cancel:
        handle(EditEvent::Cancel);
        break;
    case NavButton::Refresh:
        handle(EditEvent::Refresh);
        break;
    }
    updateNavigator();
}

bool TFoVorgabenMessreihe::handle(EditEvent event, const std::function<void()>& act) {
    // When the session needs an answer, it is asked again with that answer. Its second reaction
    // then stands.
    Reaction r = session_.react(event);
    if (r.ask != Question::None) r = session_.react(event, ask(r.ask));
    bool ok = true;
    // Effects run in order. Each outcome is reported to the session, and the first failure ends
    // the run before its showAfter.
    for (Effect e : r.effects) {
        ok = apply(e, act);
        session_.done(e, ok);
        if (!ok) break;
        showAfter(e);
        // The window is gone, so the navigator is not updated again.
        if (e == Effect::Close) return true; // the navigator stays shut until the next showing
    }
    updateNavigator();
    // True only when every effect succeeded and there was at least one. A reaction with no effects
    // gives false.
    return ok && !r.effects.empty();
}

Answer TFoVorgabenMessreihe::ask(Question question) {
    switch (question) {
    case Question::SaveChanges: {
        const qz::DialogResult r =
            qz::RunDialog({qz::DialogKind::YesNoCancel, QStringLiteral("Frage"),
                           QStringLiteral("Der Auftrag ist geändert und nicht gespeichert.<BR>Sollen die "
                                          "Änderungen gespeichert werden?")});
        // Anything but Yes or No, including closing the dialog, counts as Cancel.
        return r.answer == qz::DialogAnswer::Yes  ? Answer::Yes
               : r.answer == qz::DialogAnswer::No ? Answer::No
                                                  : Answer::Cancel;
    }
    case Question::ConfirmDelete:
        return qz::AskWarning("Soll dieser Auftrag wirklich gelöscht werden") ? Answer::Yes : Answer::No;
    case Question::None:
        break;
    }
    return Answer::None;
}

// The database side of an effect; true when it was carried out.
bool TFoVorgabenMessreihe::apply(Effect effect, const std::function<void()>& act) {
    OrderDataset& a = dm_.Auftraege();
    try {
        switch (effect) {
        case Effect::StartEdit:
            a.edit();
            // Succeeds only if the dataset really went into edit state.
            return a.state() == OrderDataset::State::Edit;
        case Effect::Take:
        case Effect::Move:
            if (act) act();
            return true;
        case Effect::ShowStored:
        case Effect::SelectNumber:
            return true;
        case Effect::Append:
            // InitNewOrder runs after append, on the new record.
            a.append();
            dm_.InitNewOrder();
            return true;
        case Effect::AppendCopy:
            doCopy();
            return true;
        case Effect::Post:
            return doPost();
        case Effect::Cancel:
            a.cancel();
            return true;
        case Effect::Delete:
            dm_.DeleteOrder(); // the order and its records, both or neither; a failure is shown
            return true;
        case Effect::Reload:
            a.refresh();
            return true;
        case Effect::Close:
            SaveGridLayout(*Auftraegegrid->horizontalHeader(), kGridSection);
            // Any pending edit or insert is dropped without asking. Any question about saving
            // comes from the session before this effect.
            if (a.state() == OrderDataset::State::Edit || a.state() == OrderDataset::State::Insert)
                a.cancel();
            return true;
        }
    } catch (const fb::Error& e) {
        // A database error from any effect, including one thrown inside act, is shown with its
        // server and SQL text, and the effect counts as failed.
        qz::ShowError(e.serverText() + "<br>" + e.sqlText());
    }
    return false;
}

// What the window shows after an effect was carried out.
void TFoVorgabenMessreihe::showAfter(Effect effect) {
    switch (effect) {
    case Effect::Take:
    case Effect::ShowStored: // a refused entry: the edit shows the stored value again
        refreshPanel();
        break;
    case Effect::Append:
    case Effect::AppendCopy:
        setPanelEnabled(true);
        // A new or copied order opens its fields, loads them and runs both rules.
        refreshPanel();
        positionRule();
        temperatureRule();
        break;
    case Effect::SelectNumber:
        focusProposedNumber();
        break;
    case Effect::Post:
        // Reloads from the server and goes to the saved order's number.
        reopenAndLocate(lastSavedNumber_);
        break;
    case Effect::Cancel:
        currentOrderChanged();
        break;
    case Effect::Delete:
    case Effect::Reload:
        reloadGrid();
        currentOrderChanged();
        break;
    case Effect::Close:
        for (auto& [button, b] : nav_)
            b->setEnabled(false);
        done(QDialog::Accepted);
        break;
    case Effect::StartEdit: // the fields the rules opened stay as they are
    case Effect::Move:
        break;
    }
}

void TFoVorgabenMessreihe::doCopy() {
    // All columns except the key are copied before append, because append moves the dataset to the
    // new, empty record. The duration is read from the edit, not from the dataset.
    OrderDataset& a = dm_.Auftraege();
    std::vector<std::pair<QString, QVariant>> values;
    for (const QString& column : a.columns())
        if (column.compare("AUFTRAGKEY", Qt::CaseInsensitive) != 0)
            values.emplace_back(column, a.value(column));
    const auto* total = static_cast<TNumberEdit*>(bindings_.at("DAUER_GESAMT_STD").widget);
    const double duration = total->fieldValue().toDouble();
    const QString source = a.value("MESSNR").toString();
    a.append();
    a.setCopySource(source); // the change trail records the new order as this one's copy
    for (const auto& [column, value] : values)
        a.setValue(column, value);
    const auto taken = [this](const QString& n) { return dm_.TestNumberExists(n, 0); };
    // The values that CopiedOrderValues gives replace copied ones. It is passed the copied number,
    // the duration and a test for numbers already in use.
    for (const ColumnValue& v : CopiedOrderValues(a.value("MESSNR").toString(), duration, taken))
        a.setValue(v.column, v.value);
}

// The save checks, then the save; false when a check refused it or the save failed.
bool TFoVorgabenMessreihe::doPost() {
    OrderDataset& a = dm_.Auftraege();
    // Kept before the checks, for showAfter to find the order again after a save. A record without
    // a key is passed as key 0.
    lastSavedNumber_ = a.value("MESSNR").toString();
    const int key = a.value("AUFTRAGKEY").isNull() ? 0 : a.value("AUFTRAGKEY").toInt();
    const SaveCheck check =
        CheckSave(lastSavedNumber_, a.value("BAUNR").toString(), a.value("BAUFORM").toString(),
                  dm_.TestNumberExists(lastSavedNumber_, key));
    for (const QString& notice : check.notices)
        qz::ShowNotice(notice);
    // The column the check names gets focus, so the operator lands on the field to correct.
    if (!check.focusColumn.isEmpty()) bindings_.at(check.focusColumn).widget->setFocus();
    if (!check.ok()) return false;
    a.post();
    // A save counts as done only when the dataset is back in browse state.
    return a.state() == OrderDataset::State::Browse;
}

void TFoVorgabenMessreihe::reopenAndLocate(const QString& messnr) {
    OrderDataset& a = dm_.Auftraege();
    // Reopening reads back what the server stored. The dataset then goes to the first record and
    // locates the number, so the grid and panel show the saved order.
    a.close();
    a.open();
    a.first();
    a.locate("MESSNR", messnr);
    reloadGrid();
    currentOrderChanged();
}

void TFoVorgabenMessreihe::computeVoltages() {
    // Needs a current record or an order being edited.
    if (dm_.Auftraege().recNo() < 0 && !editingOrInserting()) return;
    ensureEditing();
    dm_.ComputeBlockingVoltages();
    refreshPanel();
    updateNavigator();
}

void TFoVorgabenMessreihe::copyDut1ToAll() {
    // Changes only the header fields that CopyPosition1ToAll altered, and needs the order in edit
    // first.
    OrderDataset& a = dm_.Auftraege();
    if (a.recNo() < 0 && !editingOrInserting()) return;
    if (!ensureEditing()) return;
    TAuftragskopf before;
    dm_.ReadOrderHeader(before);
    TAuftragskopf h = before;
    CopyPosition1ToAll(h);
    ForEachChangedField(before, h, [&](const QString& column, const QVariant& v) { a.setValue(column, v); });
    refreshPanel();
    updateNavigator();
}

void TFoVorgabenMessreihe::closeEditor() {
    // An order with unsaved changes is saved, dropped or kept open, as the operator answers.
    if (finishFocusedEntry()) handle(EditEvent::Leave);
}

} // namespace htrb::desk
