#include "view/dumpfile.h"

#include <QFile>
#include <QStringList>
#include <qzlib/cp1252.h>
#include <qzlib/fil.h>
#include <qzlib/init.h>

namespace htrb::view {
namespace {

using M = TMessdaten;

// The per-position groups in dump order, with the decimals they are written with.
struct Group {
    PosValues M::*values;
    int decimals;
};
constexpr Group kGroups[] = {
    {&M::TC, 4},     {&M::TCSoll, 4}, {&M::Td_pos, 4},     {&M::Td_neg, 4},     {&M::Tj_pos, 4},
    {&M::Tj_neg, 4}, {&M::I_RRM, 4},  {&M::I_DRM, 4},      {&M::Ig_pos, 3},     {&M::Ig_neg, 3},
    {&M::ug_pos, 3}, {&M::ug_neg, 3}, {&M::ITrend_pos, 3}, {&M::ITrend_neg, 3},
};
constexpr double M::*kScalars[] = {&M::I_DRM_SUM, &M::I_RRM_SUM, &M::U_DRM,     &M::U_RRM,
                                   &M::I_Mon_Pos, &M::I_Mon_Neg, &M::U_Mon_Pos, &M::U_Mon_Neg};

QString fixed(double v, int decimals, int width) {
    return QStringLiteral("%1").arg(v, width, 'f', decimals);
}

class LineReader {
public:
    LineReader(QStringList lines, QString path) : lines_(std::move(lines)), path_(std::move(path)) {}
    QString text() {
        if (next_ >= lines_.size()) fail(QStringLiteral("zu wenige Zeilen"));
        return lines_[next_++];
    }
    double number() {
        const QString t = text().trimmed();
        bool ok = false;
        const double v = t.toDouble(&ok); // "." whatever the locale
        if (!ok) fail(QStringLiteral("\"%1\" ist keine Zahl").arg(t));
        return v;
    }
    int integer() {
        const double v = number();
        if (v != double(int(v))) fail(QStringLiteral("\"%1\" ist keine ganze Zahl").arg(v));
        return int(v);
    }

private:
    [[noreturn]] void fail(const QString& why) const {
        throw ImportError(
            QStringLiteral("Datei %1, Zeile %2: %3").arg(path_).arg(next_).arg(why).toStdString());
    }
    QStringList lines_;
    QString path_;
    int next_ = 0;
};

} // namespace

QString DumpFileName(int auftragkey, int satznr) {
    return qz::JoinPath(qz::paths().Temppath, QStringLiteral("F%1-%2.txt").arg(auftragkey).arg(satznr));
}

void WriteDumpFile(const QString& path, const TMessdaten& r) {
    QStringList lines;
    lines << QString::number(r.AUFTRAGKEY) << QString::number(r.SATZNR);
    lines << fixed(r.ZEITPUNKT, 8, 10) << fixed(r.ZEIT_STD, 8, 10);
    lines << r.STATUS << r.EREIGNIS;
    lines << QString::number(r.RegelModus) << QString::number(r.Trend ? 1 : 0)
          << QString::number(r.Einregeln ? 1 : 0);
    for (const Group& g : kGroups)
        for (double v : r.*g.values)
            lines << fixed(v, g.decimals, 5);
    for (auto member : kScalars)
        lines << fixed(r.*member, 4, 5);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(qz::toCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))) < 0)
        throw ImportError(QStringLiteral("Datei %1 nicht schreibbar").arg(path).toStdString());
}

TMessdaten ReadDumpFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Datei %1 nicht lesbar").arg(path).toStdString());
    QString content = qz::fromCp1252(f.readAll());
    f.close();
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    LineReader in(content.split(u'\n'), path);
    TMessdaten r;
    r.AUFTRAGKEY = in.integer();
    r.SATZNR = in.integer();
    r.ZEITPUNKT = in.number();
    r.ZEIT_STD = in.number();
    r.STATUS = in.text();
    r.EREIGNIS = in.text().left(kEreignisLength);
    r.RegelModus = in.integer();
    r.Trend = in.integer() == 1;
    r.Einregeln = in.integer() == 1;
    for (const Group& g : kGroups)
        for (double& v : r.*g.values)
            v = in.number();
    for (auto member : kScalars)
        r.*member = in.number();
    return r;
}

} // namespace htrb::view
