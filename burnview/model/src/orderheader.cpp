/*
 * Turns an order's header record into captioned display texts. A static table pairs each caption
 * with a function that formats one or two header fields, using number patterns, a dd.MM.yyyy date,
 * or the status and control-mode wordings. HeaderText first looks for a caption listed as stored
 * in the archived row's column texts, and otherwise calls that caption's function.
 * SetTemperatureOf derives the setpoint caption and value from the control mode. PlainCaption
 * strips the sub markup that some captions carry.
 */
#include "view/orderheader.h"

#include "view/display.h"

#include <QRegularExpression>
#include <records/datetime.h>
#include <records/texts.h>

namespace htrb::view {
namespace {

// Joins a positive and a negative value into one cell, e.g. ",0.0 mA" of 5 and 4 gives "5,0 mA /
// 4,0 mA".
QString pair(const QString& a, const QString& b) {
    return a + QStringLiteral(" / ") + b;
}

} // namespace

const std::vector<HeaderField>& OrderHeaderFields() {
    // Built once, on the first call. The vector's order is the order of the header captions. Some
    // captions carry <SUB> markup, which PlainCaption removes for plain text.
    static const std::vector<HeaderField> fields{
        {"Bau-Nr.", [](const TAuftragskopf& h) { return h.BAUNR; }},
        {"Bauform", [](const TAuftragskopf& h) { return h.BAUFORM; }},
        {"Laufzeit", [](const TAuftragskopf& h) { return FormatPattern(",0 h", h.DAUER_GESAMT_STD); }},
        {"Restlaufzeit", [](const TAuftragskopf& h) { return FormatPattern(",0.00 h", h.RESTLAUFZEIT); }},
        {"Testbeginn",
         [](const TAuftragskopf& h) {
             // A date number of 0 means no test start was stored, so the cell stays empty instead
             // of showing the date that 0 converts to.
             return h.DATUM == 0 ? QString()
                                 : NumberToDateTime(h.DATUM).toString(QStringLiteral("dd.MM.yyyy"));
         }},
        {"Bediener", [](const TAuftragskopf& h) { return h.BEDIENER; }},
        {"Status", [](const TAuftragskopf& h) { return StatusText(h.Status); }},
        {"Prüfstrang", [](const TAuftragskopf& h) { return h.STRANG; }},
        {"Kommentar", [](const TAuftragskopf& h) { return h.KOMMENTAR; }},
        {"i <SUB> max</SUB>",
         [](const TAuftragskopf& h) {
             return pair(FormatPattern(",0.0 mA", h.I_MAX_POS), FormatPattern(",0.0 mA", h.I_MAX_NEG));
         }},
        {"i <SUB> max</SUB> sum",
         [](const TAuftragskopf& h) {
             return pair(FormatPattern(",0 mA", h.I_SUM_MAX_POS), FormatPattern(",0 mA", h.I_SUM_MAX_NEG));
         }},
        {"U + / U -",
         [](const TAuftragskopf& h) {
             return pair(FormatPattern("0.0 V", h.U_S_POS), FormatPattern("0.0 V", h.U_S_NEG));
         }},
        {"U<SUB>G</SUB>", [](const TAuftragskopf& h) { return FormatPattern("0.00 V", h.U_GATE); }},
        {"I<SUB>G</SUB> max",
         [](const TAuftragskopf& h) {
             return pair(FormatPattern("0.00 mA", h.I_GATE_MAX_POS),
                         FormatPattern("0.00 mA", h.I_GATE_MAX_NEG));
         }},
        {"Temp.Regelung",
         [](const TAuftragskopf& h) {
             const std::optional<ControlMode> mode = ControlModeOf(h.REGELMODUS);
             // A REGELMODUS value that ControlModeOf does not recognise leaves the cell empty.
             return mode ? ControlModeText(*mode, ControlModeWording::Chosen) : QString();
         }},
    };
    return fields;
}

QString HeaderText(const HeaderField& field, const TAuftragskopf& h,
                   const std::vector<OrderColumnText>& row) {
    // Displays shown as the row holds them: caption, column.
    static const std::pair<QString, QString> stored[] = {
        {QStringLiteral("Status"), QStringLiteral("STATUS")}};
    // For a caption in stored, the row's column text wins, matched case-insensitively and trimmed.
    // If the row lacks that column, or the caption is not listed, the formatted header field is
    // used.
    for (const auto& [caption, column] : stored)
        if (field.caption == caption)
            for (const OrderColumnText& c : row)
                if (c.name.compare(column, Qt::CaseInsensitive) == 0) return c.text.trimmed();
    return field.text(h);
}

SetTemperature SetTemperatureOf(const TAuftragskopf& h) {
    const std::optional<ControlMode> mode = ControlModeOf(h.REGELMODUS);
    // Without a known control mode, both the caption and the value stay default.
    if (!mode) return {};
    return {QString::fromLatin1(SetpointOf(*mode).caption),
            FormatPattern(",0.0 °C", RegulatedSetpoint(h, *mode))};
}

QString PlainCaption(const QString& caption) {
    // Static, so the pattern is compiled once. It matches <sub> and </sub> in any case: "i <SUB>
    // max</SUB>" loses its tags, and simplified() then collapses the two spaces to give "i max".
    static const QRegularExpression markup(QStringLiteral("</?sub>"),
                                           QRegularExpression::CaseInsensitiveOption);
    return QString(caption).remove(markup).simplified();
}

} // namespace htrb::view
