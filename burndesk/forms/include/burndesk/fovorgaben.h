#pragma once
// TFoVorgabenMessreihe: the order editor. A grid of all orders over a detail panel with one bound
// edit per column; the rules come from orderrules.h, the editing rules from editsession.h, the
// data from the data module.
#include "burndesk/editsession.h"
#include "burndesk/fieldedits.h"
#include "burndesk/ordergrid.h"
#include "burndesk/orderrules.h"
#include "data/dmhtrb.h"

#include <QCheckBox>
#include <QDialog>
#include <QKeySequence>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <map>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QSplitter;
class QVBoxLayout;

namespace htrb::desk {

enum class NavButton { First, Prior, Next, Last, Insert, Copy, Delete, Edit, Post, Cancel, Refresh };

class TFoVorgabenMessreihe : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kGridSection = "FoVorgabenMessreihe_Auftraegegrid";

    explicit TFoVorgabenMessreihe(TDMhtrb& dm, QWidget* parent = nullptr);
    // The size the editor opens with on a screen with this work area: every group in view on a
    // 1920 x 1080 screen.
    static QSize DefaultSize(const QSize& available);
    // Gives the detail panel the height it needs (as far as the window allows).
    void fitPanel();

    // Each time the window is shown: operators, orders reloaded, rules, focus on the grid.
    void activate();
    // The record navigator's buttons with their before and after handling.
    void navigate(NavButton button);
    void closeEditor();     // "zurück"
    void computeVoltages(); // "Spannungen berechnen"
    void copyDut1ToAll();   // "DUT1 ==> Alle"
    // Selects the grid row of an order (as a click would).
    bool selectOrder(const QString& messnr);
    // Stands for the operator finishing an entry in the detail panel.
    void enterField(const QString& column, const QVariant& value);

    bool autoEdit() const { return session_.changeable(); }
    const OrderEditSession& session() const { return session_; }
    bool pidLocked() const { return pidLock_; }
    bool editingOrInserting() const;
    QWidget* fieldEdit(const QString& column) const;
    TLamp* lampPos(int position) const { return lampsPos_[position - 1]; }
    TLamp* lampNeg(int position) const { return lampsNeg_[position - 1]; }
    QToolButton* navButton(NavButton button) const { return nav_.at(button); }
    QKeySequence navKey(NavButton button) const { return navKeys_.at(button); }
    QString setTemperatureLabel() const { return setTempLabel_->text(); }
    // Asked for the PID password; the default asks through the library's dialog.
    void requestPidUnlock();

    QTableView* Auftraegegrid;
    QScrollArea* SBVersuchdaten;
    QSplitter* splitter_ = nullptr;
    QCheckBox* Gateansteuerung;
    TClickLabel* GateMemo;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override {} // no close box and no Escape: "zurück" closes

private:
    struct Binding {
        QWidget* widget = nullptr;
        std::function<void(const QVariant&)> load;
        std::function<bool()> finish; // takes a typed entry now; false when it was refused
    };

    void buildToolbar(QVBoxLayout* layout);
    void buildGrid(QVBoxLayout* layout);
    void buildPanel(QVBoxLayout* layout);
    QWidget* buildPositions();
    QWidget* makeEdit(const struct FieldDesc& d, const QString& column);
    void bind(const QString& column, QWidget* widget, std::function<void(const QVariant&)> load,
              std::function<bool()> finish = {});
    bool finishFocusedEntry();
    void fillPickLists();

    void reloadGrid();
    void syncGridToDataset();
    void currentOrderChanged();
    void refreshPanel();
    void setPanelEnabled(bool on);
    void updateNavigator();
    void positionRule();
    void temperatureRule();
    void checksChanged();
    void afterFieldChange(const QString& column);
    void fieldEdited(const QString& column, const QVariant& value);
    bool ensureEditing();
    void operatorStartsEntry();
    // Asks the session what the event does and carries out its effects; false when one failed.
    // `act` is the event's own work for Take and Move.
    bool handle(EditEvent event, const std::function<void()>& act = {});
    Answer ask(Question question);
    bool apply(Effect effect, const std::function<void()>& act);
    void showAfter(Effect effect);
    bool takeText(const QString& column, const QString& caption, QLineEdit* edit, int maxLength);
    void focusProposedNumber();
    void setPidWritable(bool writable);

    void doCopy();
    bool doPost();
    void reopenAndLocate(const QString& messnr);

    TDMhtrb& dm_;
    TOrderGridModel model_;
    QSortFilterProxyModel proxy_;
    std::map<QString, Binding> bindings_;
    std::map<NavButton, QToolButton*> nav_;
    std::map<NavButton, QKeySequence> navKeys_;
    std::array<TLamp*, kPositions> lampsPos_{}, lampsNeg_{};
    QStackedWidget* setTempStack_ = nullptr;
    QLabel* setTempLabel_ = nullptr;
    QLabel* lastChange_ = nullptr; // who changed the order last, from the change trail
    QComboBox *bauform_ = nullptr, *bediener_ = nullptr, *status_ = nullptr, *strang_ = nullptr;
    QStringList gateLines_;

    bool firstShow_ = true;
    OrderEditSession session_;
    bool pidLock_ = true;
    bool loading_ = false;
    bool unlocking_ = false;
    QString lastSavedNumber_;
};

} // namespace htrb::desk
