/*
 * Builds one strand's status window and keeps it in step with the Strand it is given. The
 * constructor places a fixed 1920 by 266 pixel top area inside a scroll area. That area holds a
 * channel panel of read-only cells per module, a state area with clock, sums, status labels and
 * stop buttons, and a row of group boxes; the traffic log list sits below. Each operator action
 * goes to Strand or its RunControl. The display flows back only through refresh(), which copies
 * Strand::board() into the widgets. Strand::displayChanged reaches refresh() through
 * scheduleRefresh(). While refresh() runs, updating_ keeps the widgets' change signals from being
 * sent back to the Strand.
 */
#include "window/foanlagenstatus.h"

#include <QCloseEvent>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <qzlib/log.h>
#include <qzlib/msg.h>

namespace burnline {

namespace {
// Each module column is 113 pixels wide and is split 57 + 56 when it has a negative and a positive
// cell; cell rows are 22 pixels apart below an 18 pixel header.
constexpr int kColumnWidth = 113, kHalfWidth = 57, kRowHeight = 22, kHeaderHeight = 18;
// Left edges of the module columns, read by buildChannelPanel as kColumnLeft[n - 1] for modules 1
// to protocol::kModules. Consecutive edges differ by 117 within a group of three and by 136
// between groups, which leaves a wider gap after every third module.
const int kColumnLeft[protocol::kModules] = {65, 182, 299, 435, 552, 669, 805, 922, 1039};
// A wide, shallow tool window: three strands fit one above the other below the launcher bar.
constexpr int kWidth = 1920, kHeight = 300, kMinHeight = 302, kMaxHeight = 900;
// Fixed height of both the scroll area and the widget it holds, so the top area never stretches
// with the window.
constexpr int kTopHeight = 266;                                        // ScrollBox1
// 18 + 2 + 6 * 22 + 2 = 154: the group row starts just below the sixth channel row and gets the
// remaining 266 - 154 = 112 pixels.
constexpr int kGroupsTop = kHeaderHeight + 2 + 6 * kRowHeight + 2;     // groups along its lower edge
constexpr int kFontPixels = 11, kFieldHeight = 16, kButtonHeight = 19; // compact like 8 pt forms
// The order information fills its grid column by column, five entries to a column.
constexpr int kOrderInfoRows = 5;

// Order information fields with long values, and the room they need.
const QHash<QString, int>& WideOrderFields() {
    // Minimum widths for these two order fields; every other order field gets 52 pixels.
    static const QHash<QString, int> fields{{"AnzDatum", 134}, {"Anztempregelung", 124}};
    return fields;
}

// Check boxes that caption the value they switch on.
const QHash<QString, QString>& CheckCaptions() {
    // Maps a text field's name to the check box that stands as its caption. A check box named here
    // as a value is not placed again on its own.
    static const QHash<QString, QString> checks{{"AnzVorlauftemp", "AnzSpannungbeiTemp"},
                                                {"Anzabschalttemp", "anzJEDEC"},
                                                {"AnzDelta", "AnzAbbruch"}};
    return checks;
}

// Fixes the height and hands back the same pointer, so a widget can be created and sized in one
// expression.
template <class W> W* compact(W* w, int height = kFieldHeight) {
    w->setFixedHeight(height);
    return w;
}

// Tight margins and spacing shared by every group box grid.
QGridLayout* groupGrid(QGroupBox* box) {
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 0, 4, 1);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(1);
    return grid;
}

// The six rows of the channel panel: label and the cells of module n (negative side first).
struct BoardRow {
    // Rich text, so the <sub> tags show as subscripts.
    const char* label;
    const char* neg; // whole-column cell when pos is null
    const char* pos;
};
// %1 becomes the module number: for module 3 the second row gives cells tj3neg and tj3pos, the
// fifth igneg_03 and igpos_03, and the first a single cell t3.
const BoardRow kRows[] = {
    {"T<sub>C</sub> [°C]", "t%1", nullptr},           {"T<sub>J</sub> [°C]", "tj%1neg", "tj%1pos"},
    {"T<sub>D</sub> [°C]", "td%1neg", "td%1pos"},     {"I [mA]", "irrm%1", "idrm%1"},
    {"I<sub>g</sub> [mA]", "igneg_0%1", "igpos_0%1"}, {"U<sub>g</sub> [V]", "ugneg_0%1", "ugpos_0%1"},
};

// For example, light grey on black gives "background-color:#c0c0c0;color:#000000;".
QString colorStyle(const QColor& background, const QColor& text) {
    return QStringLiteral("background-color:%1;color:%2;").arg(background.name(), text.name());
}

QLabel* label(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::RichText);
    return l;
}
} // namespace

// Runs the hook first, when one is set, and only then opens the list.
void TOrderSelector::showPopup() {
    if (beforePopup) beforePopup();
    QComboBox::showPopup();
}

// All children of the top area are built before it goes into the scroll area. The closing
// refresh() lets the widgets carry the board's state before the first show.
TFoAnlagenstatus::TFoAnlagenstatus(Strand& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
    setObjectName("TFoAnlagenstatus");
    setWindowFlag(Qt::Tool);
    setMinimumSize(kWidth, kMinHeight);
    setMaximumHeight(kMaxHeight);
    resize(kWidth, kHeight);
    QFont windowFont = font();
    windowFont.setPixelSize(kFontPixels);
    setFont(windowFont);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setFrameShape(QFrame::NoFrame);
    // Not resizable: the top widget keeps its own fixed size rather than following the scroll
    // area.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setFixedHeight(kTopHeight);
    auto* top = new QWidget;
    top->setFixedSize(kWidth, kTopHeight);
    buildChannelPanel(top);
    buildStateArea(top);

    auto* groups = new QWidget(top);
    // The groups fill the strip of the top area below the channel rows.
    groups->setGeometry(0, kGroupsTop, kWidth, kTopHeight - kGroupsTop);
    auto* row = new QHBoxLayout(groups);
    row->setContentsMargins(2, 0, 2, 2);
    row->setSpacing(4);
    row->addWidget(buildOrderInformation(), 1);
    // These three boxes keep their width; only the order information, added with stretch 1, grows.
    for (QGroupBox* box : {buildManualGroup(), buildHvGroup(), buildOrderGroup()}) {
        box->setSizePolicy(QSizePolicy::Fixed,
                           QSizePolicy::Preferred); // the order information takes the rest
        row->addWidget(box);
    }

    // Created after the other children of the top area, so it lies above them; refresh() raises it
    // again whenever it is shown.
    Fehlerpanel = new QLabel(top);
    Fehlerpanel->setObjectName("Fehlerpanel");
    Fehlerpanel->setTextFormat(Qt::RichText);
    Fehlerpanel->setAlignment(Qt::AlignCenter);
    Fehlerpanel->setStyleSheet("background-color:red;color:white;border:2px solid white;");
    Fehlerpanel->setGeometry(200, 80, 900, 90);
    Fehlerpanel->hide();

    ScrollBox1->setWidget(top);
    // Double clicks that reach the top area go to eventFilter() and save a snapshot.
    top->installEventFilter(this);
    root->addWidget(ScrollBox1);

    auto* VPanel = new QWidget(this);
    auto* bottom = new QHBoxLayout(VPanel);
    bottom->setContentsMargins(4, 0, 4, 2);
    Check_Stop = new QCheckBox("Anzeige anhalten", VPanel);
    Logging = new QListWidget(VPanel);
    Logging->setObjectName("Logging");
    Logging->setFont(QFont("Consolas", 9));
    Logging->setUniformItemSizes(true);
    // 302 - 266 - 2 = 34 pixels, so the window's minimum height still fits the list below the top
    // area.
    Logging->setMinimumHeight(kMinHeight - kTopHeight - 2); // the list grows with the window
    Logging->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bottom->addWidget(Check_Stop, 0, Qt::AlignTop);
    bottom->addWidget(Logging, 1);
    root->addWidget(VPanel, 1);
    // Freezing only tells the Strand; what the list shows still comes from the board in refresh().
    connect(Check_Stop, &QCheckBox::toggled, this, [this](bool on) { logic_.freezeTraffic(on); });

    // Bursts of display changes are gathered into one refresh per event loop turn.
    connect(&logic_, &Strand::displayChanged, this, &TFoAnlagenstatus::scheduleRefresh);
    // Closing goes through closeEvent(), which hands the window position to the Strand.
    connect(&logic_, &Strand::terminateRequested, this, &QWidget::close);
    refresh();
}

// Registers the cell under its name; refresh() finds cells through the board's cell keys. A second
// cell with the same name replaces the first in cells_. The height of kRowHeight - 1 leaves a one
// pixel gap between rows.
QLineEdit* TFoAnlagenstatus::addCell(QWidget* parent, const QString& name, int x, int y, int w) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    QFont f = e->font();
    f.setBold(true);
    e->setFont(f);
    e->setGeometry(x, y, w, kRowHeight - 1);
    e->setStyleSheet(colorStyle(QColor(192, 192, 192), Qt::black));
    cells_.insert(name, e);
    return e;
}

// Example: module 4 has x = 435. Its second row at y = 18 + 2 + 22 = 42 gets tj4neg at 435, 57
// wide, and tj4pos at 492, 56 wide.
void TFoAnlagenstatus::buildChannelPanel(QWidget* parent) {
    for (int r = 0; r < int(std::size(kRows)); ++r) {
        auto* l = label(QString::fromUtf8(kRows[r].label), parent);
        l->setGeometry(2, kHeaderHeight + 2 + r * kRowHeight, 62, kRowHeight);
    }
    for (int n = 1; n <= protocol::kModules; ++n) {
        const int x = kColumnLeft[n - 1];
        auto* header = new QLabel(QStringLiteral("-     %1     +").arg(n), parent);
        header->setAlignment(Qt::AlignCenter);
        header->setStyleSheet("background-color:navy;color:white;font-weight:bold;");
        header->setGeometry(x, 0, kColumnWidth, kHeaderHeight);
        for (int r = 0; r < int(std::size(kRows)); ++r) {
            const int y = kHeaderHeight + 2 + r * kRowHeight;
            if (!kRows[r].pos) {
                addCell(parent, QString::fromLatin1(kRows[r].neg).arg(n), x, y, kColumnWidth);
            } else {
                addCell(parent, QString::fromLatin1(kRows[r].neg).arg(n), x, y, kHalfWidth);
                addCell(parent, QString::fromLatin1(kRows[r].pos).arg(n), x + kHalfWidth, y,
                        kColumnWidth - kHalfWidth);
            }
        }
    }
}

// x = 1170 lies to the right of the last module column, which ends at 1039 + 113 = 1152.
void TFoAnlagenstatus::buildStateArea(QWidget* parent) {
    const int x = 1170;
    Uhrzeit = new QLabel("--:--", parent);
    Uhrzeit->setObjectName("Uhrzeit");
    // Offline the clock stands: no longer lit.
    Uhrzeit->setStyleSheet("QLabel{background-color:black;color:lime;font-size:28px;font-weight:bold;}"
                           "QLabel:disabled{color:gray;}");
    Uhrzeit->setAlignment(Qt::AlignCenter);
    Uhrzeit->setGeometry(x, 0, 130, 44);
    AnzRegelmodus = new QLabel(parent);
    AnzRegelmodus->setGeometry(x + 140, 0, 160, 18);
    AnzTrend = new QLabel("Trend beachten", parent);
    AnzTrend->setStyleSheet("color:lime;background-color:black;");
    AnzTrend->setGeometry(x + 140, 20, 110, 18);
    AnzEinricht = new QLabel(" Einregeln aktiv", parent);
    AnzEinricht->setStyleSheet("color:lime;background-color:black;");
    AnzEinricht->setGeometry(x + 255, 20, 110, 18);
    // Caption and cell name for each of the four strand totals, placed 110 pixels apart with the
    // caption above the cell.
    const char* const strand[][2] = {
        {"ΣI- [mA]", "ISumRRM"}, {"ΣI+ [mA]", "ISumDRM"}, {"U- [V]", "urrm"}, {"U+ [V]", "udrm"}};
    for (int i = 0; i < 4; ++i) {
        label(QString::fromUtf8(strand[i][0]), parent)->setGeometry(x + i * 110, 48, 100, 16);
        addCell(parent, strand[i][1], x + i * 110, 64, 100);
    }
    AnlagenstatusLabel = new QLabel("Offline", parent);
    AnlagenstatusLabel->setObjectName("AnlagenstatusLabel");
    AnlagenstatusLabel->setAlignment(Qt::AlignCenter);
    AnlagenstatusLabel->setGeometry(x, 92, 430, 40);
    Stoerlabel = new QLabel(parent);
    Stoerlabel->setObjectName("Stoerlabel");
    Stoerlabel->setAlignment(Qt::AlignCenter);
    Stoerlabel->setStyleSheet("background-color:red;color:white;font-weight:bold;");
    // Covers the lower 20 pixels of the state label, from y 112 to 132, while a fault text is
    // shown.
    Stoerlabel->setGeometry(x, 112, 430, 20);
    Stoerlabel->hide();
    Hinweislabel = new QLabel(parent);
    Hinweislabel->setObjectName("Hinweislabel");
    Hinweislabel->setStyleSheet("background-color:yellow;color:black;font-weight:bold;");
    Hinweislabel->setGeometry(x, 134, 600, 18);
    Hinweislabel->hide();
    StopBtn = new QPushButton("STOP", parent);
    StopBtn->setStyleSheet("QPushButton{background-color:red;color:white;font-weight:bold;}"
                           "QPushButton:disabled{background-color:silver;color:gray;}");
    StopBtn->setToolTip("Anlage stoppen,");
    StopBtn->setGeometry(x + 440, 0, 160, 60);
    Stop_JEDECBtn = new QPushButton("STOP nach Abschaltkriterien", parent);
    Stop_JEDECBtn->setToolTip("Stop unter Berücksichtigung der Abschaltkriterien");
    Stop_JEDECBtn->setGeometry(x + 440, 66, 160, 40);
    // The stop buttons call RunControl directly; whether they can be clicked comes from the
    // board's controls in refresh().
    connect(StopBtn, &QPushButton::clicked, &logic_.run(), &RunControl::stopNow);
    connect(Stop_JEDECBtn, &QPushButton::clicked, &logic_.run(), &RunControl::stopAfterSwitchOffCriteria);
}

// All check boxes are created first, because text fields take some of them as captions; then the
// text fields are placed, then the remaining check boxes, then T Soll and T Ruhe.
QGroupBox* TFoAnlagenstatus::buildOrderInformation() {
    GroupBox_Versuch = new QGroupBox("aktueller Versuch");
    auto* grid = groupGrid(GroupBox_Versuch);
    int i = 0;
    auto place = [&](QWidget* caption, QWidget* field) {
        // Entry i goes to column pair (i / 5) * 2 and row i % 5; for example i = 7 lands in
        // columns 2 and 3, row 2. An entry without a caption spans both columns of its pair.
        const int col = (i / kOrderInfoRows) * 2, row = i % kOrderInfoRows;
        if (caption) grid->addWidget(caption, row, col);
        grid->addWidget(field, row, caption ? col + 1 : col, 1, caption ? 1 : 2);
        ++i;
    };
    for (const TOrderCheck& f : OrderCheckFields()) {
        auto* c = compact(new QCheckBox(QString::fromUtf8(f.caption)));
        c->setObjectName(f.name);
        // The boxes only show the board's values; clicks pass through and leave them unchanged.
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        orderChecks_.insert(f.name, c);
    }
    for (const TOrderField& f : OrderTextFields()) {
        auto* e = compact(new QLineEdit);
        e->setObjectName(f.name);
        e->setReadOnly(true);
        e->setMinimumWidth(WideOrderFields().value(f.name, 52));
        // Ignored width lets the captions take their room first and the fields share whatever is
        // left.
        e->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed); // captions first, fields share the rest
        orderTexts_.insert(f.name, e);
        const QString check = CheckCaptions().value(f.name);
        QWidget* caption = check.isEmpty() ? static_cast<QWidget*>(new QLabel(QString::fromUtf8(f.caption)))
                                           : orderChecks_.value(check);
        place(caption, e);
    }
    for (const TOrderCheck& f : OrderCheckFields())
        if (!CheckCaptions().values().contains(f.name)) place(nullptr, orderChecks_.value(f.name));
    AnzTSoll = new QLabel;
    AnzTRuhe = new QLabel;
    place(new QLabel("T Soll"), AnzTSoll);
    place(new QLabel("T Ruhe"), AnzTRuhe);
    // Only the field columns, the odd ones, stretch.
    for (int col = 1; col < grid->columnCount(); col += 2)
        grid->setColumnStretch(col, 1);
    return GroupBox_Versuch;
}

// Captions across the top, the negative side in the first row and the positive side in the second;
// fields of both sides span the two rows; "Einstellen" below them.
QGroupBox* TFoAnlagenstatus::buildManualGroup() {
    auto* box = new QGroupBox("Manueller Betrieb");
    auto* grid = groupGrid(box);
    grid->addWidget(new QLabel("neg"), 1, 0);
    grid->addWidget(new QLabel("pos"), 2, 0);
    QStringList captions;
    // Index i links each spin box to Strand::setManualValue(i, ...) and to the board's manual
    // value i in refresh().
    for (int i = 0; i < int(ManualFields().size()); ++i) {
        const TManualField& f = ManualFields()[i];
        auto* e = compact(new QDoubleSpinBox);
        e->setObjectName(f.name);
        e->setDecimals(f.decimals);
        // A field whose max is below its min gets a range of -1e6 to 1e6 instead of its own
        // bounds.
        e->setRange(f.max >= f.min ? f.min : -1e6, f.max >= f.min ? f.max : 1e6);
        e->setSuffix(" " + QString::fromUtf8(f.unit));
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setKeyboardTracking(false); // the value counts once typed, not with every key
        e->setFixedWidth(60);
        manual_ << e;
        const QString caption = QString::fromUtf8(f.caption);
        // A caption seen before reuses its column. Columns count from 1, because column 0 holds
        // the neg and pos labels.
        if (!captions.contains(caption)) {
            captions << caption;
            grid->addWidget(new QLabel(caption), 0, int(captions.size()));
        }
        const int col = int(captions.indexOf(caption)) + 1;
        const QByteArray side(f.row);
        // A field without a side spans both rows; "pos" goes to row 2, any other side to row 1.
        if (side.isEmpty())
            grid->addWidget(e, 1, col, 2, 1, Qt::AlignVCenter);
        else
            grid->addWidget(e, side == "pos" ? 2 : 1, col);
        // Edits made by refresh() are not sent back to the Strand.
        connect(e, &QDoubleSpinBox::valueChanged, this, [this, i](double v) {
            if (!updating_) logic_.setManualValue(i, v);
        });
    }
    EinstellenBtn = compact(new QPushButton("Einstellen"), kButtonHeight);
    EinstellenBtn->setToolTip("Werte in der Anzeige in die Anlage übertragen");
    // The button spans the last two caption columns; with three captions that is columns 2 and 3.
    grid->addWidget(EinstellenBtn, 3, int(captions.size()) - 1, 1, 2);
    grid->setRowStretch(4, 1);
    // Committing first makes text still being typed, which keyboard tracking has not yet turned
    // into a value, count before the setpoints are applied.
    connect(EinstellenBtn, &QPushButton::clicked, this, [this] {
        commitManualEdits();
        logic_.run().applySetpoints();
    });
    return box;
}

QGroupBox* TFoAnlagenstatus::buildHvGroup() {
    auto* box = new QGroupBox("HV Modus");
    box->setObjectName("GroupBox_HV");
    auto* v = groupGrid(box);
    HV_Btn = compact(new QPushButton("HV-Modus"), kButtonHeight);
    EdHVTemp = compact(new QDoubleSpinBox);
    EdHVTemp->setObjectName("EdHVTemp");
    EdHVTemp->setRange(0, 200);
    EdHVTemp->setSuffix(" °C");
    EdHVTemp->setDecimals(1);
    EdHVTemp->setButtonSymbols(QAbstractSpinBox::NoButtons);
    EdHVTemp->setKeyboardTracking(false);
    v->addWidget(HV_Btn, 0, 0);
    v->addWidget(EdHVTemp, 1, 0);
    v->setRowStretch(2, 1);
    // As with Einstellen, values still being typed are committed before the mode is toggled.
    connect(HV_Btn, &QPushButton::clicked, this, [this] {
        commitManualEdits();
        logic_.run().toggleHvMode();
    });
    connect(EdHVTemp, &QDoubleSpinBox::valueChanged, this, [this](double t) {
        if (!updating_) logic_.setHvTemperature(t);
    });
    return box;
}

QGroupBox* TFoAnlagenstatus::buildOrderGroup() {
    auto* box = new QGroupBox("Versuch");
    box->setObjectName("GroupBox_Versuchwaehlen");
    auto* grid = groupGrid(box);
    LookupAuftrag = compact(new TOrderSelector, kButtonHeight);
    LookupAuftrag->setObjectName("LookupAuftrag");
    // The list is reloaded only while the board allows the selector.
    LookupAuftrag->beforePopup = [this] {
        if (logic_.board().controls.LookupAuftrag) logic_.run().refreshOrderList();
    };
    StartAuftragBtn = compact(new QPushButton("Laden + Starten"), kButtonHeight);
    StartAuftragBtn->setToolTip("Auftrag in die übertragen und starten");
    FortsetzenBtn = compact(new QPushButton("Fortsetzen"), kButtonHeight);
    FortsetzenBtn->setToolTip("Auftrag in der Anlage fortsetzen");
    AbmeldenBtn = compact(new QPushButton("Abmelden"), kButtonHeight);
    AbmeldenBtn->setToolTip("Auftrag abmelden, ggf. Datensätze vorher übernehmen");
    MBtn = compact(new QPushButton("Inhalt der Steuerung löschen"), kButtonHeight);
    MBtn->setToolTip("Inhalt der Steuerung löschen");
    usestartzeitpunkt = compact(new QCheckBox("Start"));
    EDStartdatum = compact(new QDateEdit);
    // The date field shows "sofort" at its minimum date, which refresh() sets while no start time
    // is scheduled.
    EDStartdatum->setSpecialValueText("sofort");
    EDStartdatum->setDisplayFormat("dd.MM.yyyy");
    EDStartZeit = compact(new QTimeEdit);
    EDStartZeit->setDisplayFormat("hh:mm");
    auto* schedule = new QHBoxLayout;
    schedule->setSpacing(4);
    schedule->addWidget(usestartzeitpunkt);
    schedule->addWidget(EDStartdatum, 1);
    grid->addWidget(LookupAuftrag, 0, 0, 1, 2);
    grid->addWidget(StartAuftragBtn, 1, 0);
    grid->addWidget(FortsetzenBtn, 1, 1);
    grid->addWidget(AbmeldenBtn, 2, 0);
    grid->addWidget(MBtn, 2, 1);
    grid->addLayout(schedule, 3, 0);
    grid->addWidget(EDStartZeit, 3, 1, Qt::AlignLeft);
    grid->setRowStretch(4, 1);

    RunControl& run = logic_.run();
    // The selected entry's text is handed to RunControl::select.
    connect(LookupAuftrag, &QComboBox::textActivated, &run, &RunControl::select);
    connect(StartAuftragBtn, &QPushButton::clicked, &run, &RunControl::start);
    connect(FortsetzenBtn, &QPushButton::clicked, &run, &RunControl::continueRun);
    connect(AbmeldenBtn, &QPushButton::clicked, &run, &RunControl::logOff);
    connect(MBtn, &QPushButton::clicked, &run, &RunControl::clearController);
    connect(usestartzeitpunkt, &QCheckBox::clicked, &run, &RunControl::enableSchedule);
    // Either field sends both the date and the time, so the pair is always set together.
    auto scheduleEdited = [this] {
        if (!updating_) logic_.run().setScheduleTime(EDStartdatum->date(), EDStartZeit->time());
    };
    connect(EDStartdatum, &QDateEdit::dateChanged, this, scheduleEdited);
    connect(EDStartZeit, &QTimeEdit::timeChanged, this, scheduleEdited);
    return box;
}

// Many displayChanged signals before control returns to the event loop give a single refresh:
// three in one handler queue one timer and the flag drops the other two.
void TFoAnlagenstatus::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        refreshPending_ = false;
        refresh();
    });
}

// interpretText() turns typed but unconfirmed text into the spin box value before it is sent; the
// HV temperature is sent along with the manual values.
void TFoAnlagenstatus::commitManualEdits() {
    for (int i = 0; i < manual_.size(); ++i) {
        manual_[i]->interpretText();
        logic_.setManualValue(i, manual_[i]->value());
    }
    EdHVTemp->interpretText();
    logic_.setHvTemperature(EdHVTemp->value());
}

// updating_ is set for the whole run, so setValue, setDate and setTime below do not reach the
// Strand as operator edits.
void TFoAnlagenstatus::refresh() {
    updating_ = true;
    const TBoard& b = logic_.board();
    for (auto it = b.cells.cbegin(); it != b.cells.cend(); ++it) {
        QLineEdit* e = cells_.value(it.key());
        // Board cells with no widget in this window are skipped.
        if (!e) continue;
        e->setText(it->text);
        // Strand cells are also disabled while the order information is disabled; an enabled cell
        // takes the board's colours, a disabled one its default look.
        e->setEnabled(it->enabled && (b.orderInfoEnabled || !StrandCells().contains(it.key())));
        e->setStyleSheet(it->enabled ? colorStyle(it->background, it->color) : QString());
    }
    Uhrzeit->setText(b.Uhrzeit);
    Uhrzeit->setEnabled(b.orderInfoEnabled);
    AnzTSoll->setText(b.AnzTSoll);
    AnzTRuhe->setText(b.AnzTRuhe);
    AnzRegelmodus->setText(b.AnzRegelmodus);
    AnzTrend->setVisible(b.AnzTrend);
    AnzEinricht->setVisible(b.AnzEinricht);

    AnlagenstatusLabel->setText(b.state.text);
    AnlagenstatusLabel->setStyleSheet("font-weight:bold;" + colorStyle(b.state.background, Qt::black));
    AnlagenstatusLabel->setFixedHeight(b.state.height);
    Stoerlabel->setText(b.Stoerlabel);
    Stoerlabel->setVisible(!b.Stoerlabel.isEmpty());
    Hinweislabel->setText(b.notice);
    Hinweislabel->setVisible(!b.notice.isEmpty());
    // An empty caption keeps the window title as it was.
    if (!b.caption.isEmpty()) setWindowTitle(b.caption);

    for (auto it = orderTexts_.cbegin(); it != orderTexts_.cend(); ++it) {
        it.value()->setText(b.orderTexts.value(it.key()));
        // Without this, a value too long for its field would show its end rather than its
        // beginning.
        it.value()->setCursorPosition(0); // a value too long for its field shows its beginning
    }
    for (auto it = orderChecks_.cbegin(); it != orderChecks_.cend(); ++it)
        it.value()->setChecked(b.orderChecks.value(it.key()));
    GroupBox_Versuch->setEnabled(b.orderInfoEnabled);
    GroupBox_Versuch->setStyleSheet("QGroupBox{color:" + b.orderGroupColor.name() + ";}");

    const TControls& c = b.controls;
    LookupAuftrag->setEnabled(c.LookupAuftrag);
    StartAuftragBtn->setEnabled(c.StartAuftragBtn);
    usestartzeitpunkt->setEnabled(c.usestartzeitpunkt);
    FortsetzenBtn->setEnabled(c.FortsetzenBtn);
    AbmeldenBtn->setEnabled(c.AbmeldenBtn);
    MBtn->setEnabled(c.MBtn);
    StopBtn->setEnabled(c.StopBtn);
    Stop_JEDECBtn->setEnabled(c.Stop_JEDECBtn);
    EinstellenBtn->setEnabled(c.EinstellenBtn);
    HV_Btn->setEnabled(c.HV_Btn);
    EdHVTemp->setEnabled(c.EdHVTemp);
    // A field the operator is typing in keeps its text: reformatting it would lose what is typed.
    if (!EdHVTemp->hasFocus()) EdHVTemp->setValue(b.hvTemperature);
    for (int i = 0; i < manual_.size(); ++i) {
        manual_[i]->setEnabled(c.manualFields);
        if (!manual_[i]->hasFocus()) manual_[i]->setValue(b.manual.value(i));
    }

    // The list has one more entry than the board's list, a leading blank, and is rebuilt only when
    // that count differs.
    if (LookupAuftrag->count() != b.orderList.size() + 1) {
        LookupAuftrag->clear();
        LookupAuftrag->addItem(QString());
        LookupAuftrag->addItems(b.orderList);
    }
    // A selector text not found in the list is put in as edit text instead.
    const int index = LookupAuftrag->findText(b.selector);
    if (index >= 0)
        LookupAuftrag->setCurrentIndex(index);
    else
        LookupAuftrag->setEditText(b.selector);

    usestartzeitpunkt->setChecked(b.scheduleChecked);
    EDStartdatum->setEnabled(b.scheduleFieldsEnabled);
    EDStartZeit->setEnabled(b.scheduleFieldsEnabled);
    // Without a schedule the date goes to its minimum, which shows "sofort".
    EDStartdatum->setDate(b.scheduleChecked ? b.scheduleDate : EDStartdatum->minimumDate());
    EDStartZeit->setTime(b.scheduleTime);
    EDStartZeit->setVisible(b.scheduleTimeVisible);
    EDStartdatum->setStyleSheet("background-color:" + b.scheduleDateColor.name() + ";");
    EDStartZeit->setStyleSheet("background-color:" + b.scheduleTimeColor.name() + ";");

    // The list is rebuilt when its length differs or its last line differs from the board's. For
    // example, the same 200 lines with a new newest line trigger a rebuild and a scroll to the
    // bottom.
    if (Logging->count() != b.traffic.size() ||
        (Logging->count() && Logging->item(Logging->count() - 1)->text() != b.traffic.last())) {
        Logging->clear();
        Logging->addItems(b.traffic);
        Logging->scrollToBottom();
    }
    // 16 points: an HTML size attribute would mean one of seven steps here.
    Fehlerpanel->setText("<font style=\"font-size:16pt\"><p align=\"center\">" +
                         QString(b.errorText).replace("<BR>", "<br>", Qt::CaseInsensitive) + "</p></font>");
    Fehlerpanel->setVisible(b.errorVisible);
    // Raised each time it is shown, so it stays above the other children of the top area.
    if (b.errorVisible) Fehlerpanel->raise();
    updating_ = false;
}

// Grabs this window and saves it in the current working folder, named from the current date and
// time in yyyyMMdd_hhmmss form; the path is returned.
QString TFoAnlagenstatus::ScrollBox1DblClick() {
    const QString name = QDir::current().filePath(
        "Snapshot_" + QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss") + ".bmp");
    // 8-bit colours, as the board has few of them.
    const QImage image = grab().toImage().convertToFormat(QImage::Format_Indexed8);
    image.save(name, "BMP");
    return name;
}

bool TFoAnlagenstatus::eventFilter(QObject* watched, QEvent* event) {
    // The double click is consumed here; other events go on to the base class.
    if (event->type() == QEvent::MouseButtonDblClick) {
        ScrollBox1DblClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Logged as "E" when the alert begins and as "I" when it ends, and shown as an error or an info
// message to match.
void TFoAnlagenstatus::showAlert(const QString& text, bool begins) {
    qz::LogText(begins ? "E" : "I", text);
    if (begins)
        qz::ShowError(text);
    else
        qz::ShowInfo(text);
}

void TFoAnlagenstatus::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show moves the window to its stored position and activates the Strand; later
    // shows change nothing.
    if (activated_) return;
    activated_ = true;
    move(logic_.settings().left, logic_.settings().top);
    logic_.activate();
}

void TFoAnlagenstatus::closeEvent(QCloseEvent* event) {
    // The current position is handed over so the Strand can keep it for the next start.
    logic_.close(x(), y());
    event->accept();
}

} // namespace burnline
