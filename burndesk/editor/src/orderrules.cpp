/*
 * Applies the editor's rules to an order record. ContactsOf gives the positions one device takes,
 * ApplyPositionRule turns device names and those counts into lamps and device counts, and those
 * counts are the inputs ApplyCurrentCaps takes. Both rules change the record in place, so
 * ForEachChangedField run against a copy taken before them yields exactly the columns they
 * altered. The remaining functions are standalone checks and transforms for status, saving,
 * copying, text length, typed characters and the PID password.
 */
#include "burndesk/orderrules.h"

#include "records/texts.h"

#include <qzlib/str.h>

#include <QRegularExpression>

namespace htrb::desk {

namespace {

// Lights the first `count` lamps of a column when the count is 1, 2 or 3.
void lightFirst(PosFlags& lamps, int first, int count) {
    // Counts of 0 or above 3 light nothing, so a column never spills into the next one.
    if (count < 1 || count > 3) return;
    for (int k = 0; k < count; ++k)
        lamps[first + k] = true;
}

} // namespace

// Module types are searched in order and the first name match wins, so a duplicate name later in
// the list is never used.
ContactCounts ContactsOf(const QString& bauform, std::span<const TModuldef> moduleTypes) {
    if (bauform.compare(kFreieEingabe, Qt::CaseInsensitive) == 0) return {1, 1};
    for (const TModuldef& m : moduleTypes)
        if (m.Name.compare(bauform, Qt::CaseInsensitive) == 0) return {m.KontaktePlus, m.KontakteMinus};
    return {1, 1};
}

// Works per column of three positions starting at first. With counts {2,1}, positions first+1 and
// first+2 lose their name field, and a name at first lights pos lamps first and first+1 and the
// neg lamp first. The column then counts as occupied, so its other names are not read, and
// devicesPos gets 2 per lit pos lamp: 2 × 2 = 4, devicesNeg 1.
PositionState ApplyPositionRule(TAuftragskopf& h, ContactCounts c, bool editing) {
    PositionState s;
    s.nameEditable.fill(true);
    const bool multi = c.plus > 1 || c.minus > 1;
    for (int first = 0; first < kPositions; first += 3) {
        if (multi) {
            for (int k : {first + 1, first + 2}) {
                s.nameEditable[k] = false;
                if (editing) h.N[k].clear();
            }
        }
        bool occupied = false;
        if (!h.N[first].isEmpty()) {
            lightFirst(s.pos, first, c.plus);
            lightFirst(s.neg, first, c.minus);
            // A side spanning 2 or 3 positions makes the whole column belong to the device at
            // first.
            occupied = (c.plus == 2 || c.plus == 3 || c.minus == 2 || c.minus == 3);
        }
        if (!occupied)
            for (int k : {first + 1, first + 2})
                if (!h.N[k].isEmpty()) {
                    // A name of its own lights only a side whose count is 1, and never unlights a
                    // lamp already lit from first.
                    s.pos[k] = s.pos[k] || c.plus == 1;
                    s.neg[k] = s.neg[k] || c.minus == 1;
                }
    }
    // Each lit lamp adds its side's count, so a device spanning two positions is counted once per
    // lamp.
    for (int k = 0; k < kPositions; ++k) {
        if (s.pos[k]) s.devicesPos += c.plus;
        if (s.neg[k]) s.devicesNeg += c.minus;
    }
    // P and M are overwritten only while editing; in Browse the record keeps its stored lamps.
    if (editing) {
        h.P = s.pos;
        h.M = s.neg;
    }
    return s;
}

QStringList ApplyCurrentCaps(TAuftragskopf& h, int devicesPos, int devicesNeg) {
    struct Cap {
        bool tooMany;
        double TAuftragskopf::*current;
        double limit;
        const char* message;
    };
    // The order matters: the 100 mA cap on more than 6 devices runs before the 150 mA cap on more
    // than 3. With 7 positive devices and 200 mA, the result is 100 and one message, because the
    // 150 check then sees 100. With 5 devices the result is 150. A current at or below the limit
    // stays unchanged and gives no message.
    const Cap caps[] = {
        {devicesPos > 6, &TAuftragskopf::I_MAX_POS, 100, "Sperrstrom(POS) > 100 mA, zuviele Prüflinge"},
        {devicesNeg > 6, &TAuftragskopf::I_MAX_NEG, 100, "Sperrstrom(NEG) > 100 mA, zuviele Prüflinge"},
        {devicesPos > 3, &TAuftragskopf::I_MAX_POS, 150, "Sperrstrom(POS) > 150 mA, zuviele Prüflinge"},
        {devicesNeg > 3, &TAuftragskopf::I_MAX_NEG, 150, "Sperrstrom(NEG) > 150 mA, zuviele Prüflinge"},
    };
    QStringList messages;
    for (const Cap& cap : caps)
        if (cap.tooMany && h.*cap.current > cap.limit) {
            h.*cap.current = cap.limit;
            messages << QString::fromUtf8(cap.message);
        }
    return messages;
}

// Text that does not read as a number, or a code with no mode, falls back to case temperature.
ControlMode TemperatureMode(const QVariant& regelmodus) {
    bool ok = false;
    const double code = regelmodus.toString().trimmed().toDouble(&ok);
    return ok ? ControlModeOf(code).value_or(ControlMode::Case) : ControlMode::Case;
}

SetTemperature SetTemperatureOf(ControlMode mode) {
    return {SetpointOf(mode).column, SetpointOf(mode).caption};
}

// The status is compared case-insensitively with the texts of the four open states; any other
// text, including empty, is locked unless an edit is running.
bool OrderEditable(const QString& status, bool editingOrInserting) {
    if (editingOrInserting) return true;
    using enum OrderStatus;
    for (OrderStatus open : {Created, Released, StoppedByFault, Finished})
        if (status.compare(StatusText(open), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// The duplicate notice does not set a focus. With a taken number and an empty FAUF, there are two
// notices and the focus goes to BAUNR. "***" counts as no number.
SaveCheck CheckSave(const QString& messnr, const QString& baunr, const QString& bauform, bool numberTaken) {
    SaveCheck check;
    if (numberTaken) check.notices << QStringLiteral("Messnr existiert bereits");
    if (messnr.isEmpty() || messnr == QLatin1String("***")) {
        check.notices << QStringLiteral("Bitte Messnr angeben");
        check.focusColumn = QStringLiteral("MESSNR");
    } else if (baunr.isEmpty()) {
        check.notices << QStringLiteral("Bitte FAUF angeben");
        check.focusColumn = QStringLiteral("BAUNR");
    } else if (bauform.isEmpty()) {
        check.notices << QStringLiteral("Bitte Bauform angeben");
        check.focusColumn = QStringLiteral("BAUFORM");
    }
    return check;
}

// "X-K1" loses its suffix, then "X-K1", "X-K2", … are tried. For a 20-character source, "-K1"
// leaves 17 characters, and "-K10" leaves 16. Without a taken callback the first candidate is
// used; if every counter up to 99999 is taken, the last candidate tried is returned.
QString CopiedOrderNumber(const QString& oldNumber, const NumberTaken& taken) {
    static const QRegularExpression copySuffix(QStringLiteral("-K\\d+$"));
    QString source = oldNumber.trimmed();
    source.remove(copySuffix);
    QString number;
    for (int n = 1; n <= 99999; ++n) {
        const QString counter = QStringLiteral("-K%1").arg(n);
        QString base = source.left(kMessnrLength - int(counter.size()));
        while (base.endsWith(u' ') || base.endsWith(u'-'))
            base.chop(1); // no blank or dash doubled before the counter
        number = base + counter;
        if (!taken || !taken(number)) break;
    }
    return number;
}

std::vector<ColumnValue> CopiedOrderValues(const QString& oldNumber, double totalDuration,
                                           const NumberTaken& taken) {
    // The remaining time restarts at the full total duration. The number is computed here, so
    // `taken` is called once for each candidate.
    return {{QStringLiteral("RESTLAUFZEIT"), totalDuration},
            {QStringLiteral("STATUS"), StatusText(OrderStatus::Created)},
            {QStringLiteral("ANZAHLDATENSAETZE"), 0},
            {QStringLiteral("MESSNR"), CopiedOrderNumber(oldNumber, taken)}};
}

// Index 0 is position 1. Names, lamps and the other position fields are not copied.
void CopyPosition1ToAll(TAuftragskopf& h) {
    PosValues TAuftragskopf::*const families[] = {
        &TAuftragskopf::RTH_POS, &TAuftragskopf::RTH_NEG, &TAuftragskopf::A_POS, &TAuftragskopf::A_NEG,
        &TAuftragskopf::B_POS,   &TAuftragskopf::B_NEG,   &TAuftragskopf::C_POS, &TAuftragskopf::C_NEG};
    for (int k = 1; k < kPositions; ++k)
        for (auto family : families)
            (h.*family)[k] = (h.*family)[0];
}

// Lengths are counted in UTF-16 units. The caption is trimmed because some captions end with a
// blank, e.g. "beachten ".
QString TextTooLongNotice(const QString& caption, const QString& text, int maxLength) {
    if (maxLength <= 0 || text.size() <= maxLength) return {};
    return QStringLiteral(
               "„%1“ darf höchstens %2 Zeichen lang sein (eingegeben: %3).<BR>Die Eingabe wurde nicht "
               "übernommen.")
        .arg(caption.trimmed())
        .arg(maxLength)
        .arg(text.size());
}

// Allows ASCII letters, digits, '#', '+', '-' and '_', plus outside ASCII only the German umlauts
// and 'ß'. Blanks and all other punctuation are refused.
bool DeviceNameCharAllowed(QChar c) {
    const char16_t u = c.unicode();
    if (u < 128)
        return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '#' ||
               u == '+' || u == '-' || u == '_';
    return QStringView(u"ÄÖÜßäöü").contains(c);
}

// Only checksums are compared, so different entries with the same checksum are accepted.
bool PidPasswordMatches(const QString& entered, int storedChecksum) {
    return qz::TextChecksum(entered) == storedChecksum;
}

// Integer and Flag fields are written as int, giving flags as 0/1, and Float and Date as double.
// Fields are visited in OrderFields order, and unchanged fields produce no call.
void ForEachChangedField(const TAuftragskopf& before, const TAuftragskopf& after,
                         const std::function<void(const QString&, const QVariant&)>& write) {
    for (const OrderField& f : OrderFields()) {
        switch (f.kind) {
        case OrderKind::Status:
            break;
        case OrderKind::Text:
            if (OrderText(before, f) != OrderText(after, f)) write(f.column, OrderText(after, f));
            break;
        case OrderKind::Integer:
        case OrderKind::Flag:
            if (OrderNumber(before, f) != OrderNumber(after, f)) write(f.column, int(OrderNumber(after, f)));
            break;
        case OrderKind::Float:
        case OrderKind::Date:
            if (OrderNumber(before, f) != OrderNumber(after, f)) write(f.column, OrderNumber(after, f));
            break;
        }
    }
}

} // namespace htrb::desk
