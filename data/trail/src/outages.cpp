#include "trail/outages.h"

namespace htrb::trail {

OutageRecorder::OutageRecorder(Queue& queue, QString strand, std::function<QString()> messnr)
    : queue_(queue), strand_(std::move(strand)), messnr_(std::move(messnr)) {}

void OutageRecorder::changed(const QString& what, bool up, bool& down) {
    if (up != down) return; // no change, or back without having been away
    down = !up;
    Entry e = MakeEntry(Kind::Outage, what, messnr_ ? messnr_() : QString());
    e.strand = strand_;
    // The station's time: the database cannot tell when it or the link was away.
    e.delayed = true;
    e.description = up ? Outage::Ends : Outage::Begins;
    queue_.record(e);
}

} // namespace htrb::trail
