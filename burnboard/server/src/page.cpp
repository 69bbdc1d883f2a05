/*
 * Serves the overview page as one HTML document whose script draws a card per strand. BoardPage
 * bakes the current strand list and the poll period into the script, so the first paint needs no
 * request. Afterwards the browser fetches /api/strands every poll period and redraws. Every 60 s
 * it also fetches /api/orders/<order> for each strand with an order and draws that order's current
 * curves under the card.
 */
#include "boardserver/page.h"

#include <QJsonDocument>

namespace board {
namespace {

const char kPage[] = R"page(<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>HTRB Übersicht</title>
<style>
body { font-family: "DejaVu Sans", Arial, sans-serif; margin: 12px; background: #eef0f2; color: #111; }
h1 { font-size: 20px; margin: 0 0 4px 0; }
#stand { font-size: 12px; color: #555; margin-bottom: 10px; }
#strands { display: flex; flex-wrap: wrap; gap: 12px; }
.strand { background: #fff; border: 1px solid #aaa; border-radius: 4px; padding: 8px; width: 500px; }
.strand.stale { border: 2px solid #c00; }
.head { display: flex; align-items: center; gap: 8px; }
.name { font-weight: bold; font-size: 18px; }
.link { font-size: 12px; padding: 2px 6px; border-radius: 3px; background: #8c8; }
.link.off { background: #e88; }
.state { padding: 3px 10px; border: 1px solid #666; font-weight: bold; }
.fault { color: #fff; background: #c00; padding: 2px 6px; margin-top: 4px; }
.stalenote { color: #c00; font-weight: bold; margin-top: 4px; }
.order { margin-top: 6px; font-size: 14px; }
.bar { height: 8px; background: #ddd; margin: 3px 0; }
.bar div { height: 8px; background: #3a7; }
table { border-collapse: collapse; font-size: 12px; margin-top: 6px; width: 100%; }
th, td { border: 1px solid #ccc; padding: 1px 4px; text-align: right; }
th { background: #e4e4e4; }
tr.off td { color: #999; background: #f2f2f2; }
.alerts { margin: 4px 0 0 0; padding-left: 18px; color: #a00; font-size: 13px; }
svg.trend { width: 100%; height: 60px; background: #fafafa; border: 1px solid #ddd; margin-top: 6px; }
</style>
</head>
<body>
<h1>HTRB Übersicht aller Stränge</h1>
<div id="stand"></div>
<div id="strands"></div>
<script>
const POLL_SECONDS = /*POLL*/5;
let strands = /*STRANDS*/[];
const trends = {};

function text(value) {
  const span = document.createElement('span');
  span.textContent = value === null || value === undefined ? '' : String(value);
  return span.innerHTML;
}
function clock(iso) {
  if (!iso) return '–';
  const d = new Date(iso);
  return isNaN(d) ? '–' : d.toLocaleString('de-DE');
}
function hours(h) {
  return (Math.round((h || 0) * 10) / 10).toLocaleString('de-DE') + ' h';
}
function ageText(seconds) {
  if (seconds < 120) return seconds + ' s';
  if (seconds < 7200) return Math.floor(seconds / 60) + ' min';
  return Math.floor(seconds / 3600) + ' h';
}
function trendSvg(strand) {
  const t = trends[strand.order];
  if (!t || !t.hours || t.hours.length < 2) return '';
  const xs = t.hours, last = xs[xs.length - 1] || 1;
  let top = 0;
  for (const curve of t.iDrm) for (const v of curve) if (v !== null && v > top) top = v;
  if (top <= 0) return '';
  const lines = t.iDrm.map((curve, i) => {
    const pts = [];
    curve.forEach((v, j) => { if (v !== null && v >= 0) pts.push((xs[j] / last * 500).toFixed(1) + ',' + (58 - v / top * 56).toFixed(1)); });
    return '<polyline fill="none" stroke="hsl(' + (i * 40) + ',70%,40%)" stroke-width="1" points="' + pts.join(' ') + '"/>';
  });
  return '<svg class="trend" viewBox="0 0 500 60" preserveAspectRatio="none">' + lines.join('') + '</svg>';
}
function card(s) {
  const stale = !s.running || s.ageSeconds >= 60;
  let h = '<div class="strand' + (stale ? ' stale' : '') + '" id="strand-' + text(s.strand) + '">';
  h += '<div class="head"><span class="name">' + text(s.name) + '</span>';
  const last = s.running ? '' : 'zuletzt ';
  h += s.online ? '<span class="link">' + last + 'online</span>'
                : '<span class="link off">' + last + 'offline' + (s.offlineSince ? ' seit ' + clock(s.offlineSince) : '') + '</span>';
  h += '<span class="state" style="background:' + text(s.stateColor || '#c0c0c0') + '">' + text(s.state) + '</span></div>';
  if (stale) h += '<div class="stalenote">keine Meldung seit ' + ageText(s.ageSeconds) + (s.running ? '' : ' (Strangprogramm läuft nicht)') + '</div>';
  if (s.fault) h += '<div class="fault">' + text(s.fault) + '</div>';
  if (s.dumpFiles > 0) h += '<div class="stalenote">' + text(s.dumpFiles) + ' Dumpdatei(en) warten auf den Nachtrag</div>';
  if (s.order) {
    const part = s.hoursTotal > 0 ? Math.min(100, 100 * s.hoursRun / s.hoursTotal) : 0;
    h += '<div class="order">Mess-Nr. <b>' + text(s.order) + '</b> ' + text(s.type) + ' &middot; ' + text(s.orderState) + '<br>';
    h += hours(s.hoursRun) + ' von ' + hours(s.hoursTotal) + ', Rest ' + hours(s.remainingHours) + '<div class="bar"><div style="width:' + part.toFixed(1) + '%"></div></div>';
    h += 'Datensätze: ' + text(s.records) + ', letzter: ' + clock(s.lastRecord) + '</div>';
  } else {
    h += '<div class="order">kein Auftrag</div>';
  }
  if (s.alerts && s.alerts.length) {
    h += '<ul class="alerts">' + s.alerts.map(a => '<li>' + text(a.text) + ' (' + clock(a.since) + ')</li>').join('') + '</ul>';
  }
  h += '<table><tr><th>Pos.</th><th>Tc °C</th><th>Tj+ °C</th><th>Tj− °C</th><th>I DRM mA</th><th>I RRM mA</th><th>IG+ mA</th><th>IG− mA</th></tr>';
  for (const p of s.positions || []) {
    // a switched-off position names the controller's event when hovered
    const why = p.off && p.event ? ' title="' + text(p.event).replace(/"/g, '&quot;') + '"' : '';
    h += '<tr' + (p.off ? ' class="off"' : '') + why + '><td>' + p.position + (p.off ? ' aus' : '') + '</td>';
    for (const k of ['tc', 'tjPos', 'tjNeg', 'iDrm', 'iRrm', 'igPos', 'igNeg']) h += '<td>' + text(p[k]) + '</td>';
    h += '</tr>';
  }
  h += '</table>' + trendSvg(s) + '</div>';
  return h;
}
function draw() {
  document.getElementById('strands').innerHTML = strands.length ? strands.map(card).join('') : '<p>Noch kein Strang hat sich gemeldet.</p>';
  document.getElementById('stand').textContent = 'Stand: ' + new Date().toLocaleString('de-DE') + ' (aktualisiert sich alle ' + POLL_SECONDS + ' s)';
}
async function loadTrends() {
  for (const s of strands) {
    if (!s.order) continue;
    try {
      const r = await fetch('/api/orders/' + encodeURIComponent(s.order));
      if (r.ok) trends[s.order] = await r.json();
    } catch (e) {}
  }
  draw();
}
async function poll() {
  try {
    const r = await fetch('/api/strands');
    if (r.ok) { strands = await r.json(); draw(); }
    else document.getElementById('stand').textContent = 'Übersicht nicht erreichbar (' + r.status + ')';
  } catch (e) {
    document.getElementById('stand').textContent = 'Übersicht nicht erreichbar';
  }
}
draw();
loadTrends();
setInterval(poll, POLL_SECONDS * 1000);
setInterval(loadTrends, 60000);
</script>
</body>
</html>
)page";

} // namespace

// Returns the page with the strands as the script's initial list and pollSeconds as both its timer
// period and the seconds shown in its status line.
QByteArray BoardPage(const QJsonArray& strands, int pollSeconds) {
    // Compact output keeps the array on one line; an empty array becomes "[]" and the page shows
    // its "no strand yet" text.
    QByteArray json = QJsonDocument(strands).toJson(QJsonDocument::Compact);
    // Inside a script element no text of a strand may end it or open a comment: "<" only appears
    // within JSON strings, where its escape means the same.
    json.replace("<", "\\u003c");
    // A byte copy of the template; its UTF-8 text passes through unchanged, and the markers are
    // replaced in the copy.
    QByteArray page(kPage);
    // The poll marker is replaced before the strands go in, so a strand text that happens to
    // contain the marker can never be rewritten into the number.
    page.replace("/*POLL*/5", QByteArray::number(pollSeconds));
    // The whole marker, including its "[]", gives way to the JSON array, so the script reads `let
    // strands = [...]`.
    page.replace("/*STRANDS*/[]", json);
    return page;
}

} // namespace board
