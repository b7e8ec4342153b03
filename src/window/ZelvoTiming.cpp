#include "window/ZelvoTiming.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// Constant-initialised: the rate may be set, and the record read, before anything runs.
static ZelvoTiming sTiming;

// Times are microseconds of the platform's clock, which a retrace's time reaches a little
// after the retrace: a time this close after a retrace's counts as at it.
static const double kSlack = 2;
// The periods the retraces seen must span before the measured period replaces the mode's.
static const double kSpan = 64;

ZelvoTiming& ZelvoTiming::Default() {
  return sTiming;
}

// The pixel clock is in kHz.
double ZelvoTiming::RefreshRate(BScreen& screen) {
  display_mode mode;
  if (!screen.IsValid() || screen.GetMode(&mode) != B_OK)
    return 0;
  const double pixels = double(mode.timing.h_total) * double(mode.timing.v_total);
  if (pixels <= 0)
    return 0;
  return double(mode.timing.pixel_clock) * 1000.0 / pixels;
}

bool ZelvoTiming::SetRate(double hz) {
  if (!(hz == 0 || (hz >= 1 && hz <= 1000)))
    return false;
  fRate.store(hz);
  fSetting.fetch_add(1);
  return true;
}

double ZelvoTiming::Rate(uint64* setting) const {
  *setting = fSetting.load();
  return fRate.load();
}

void ZelvoTiming::Publish(const zelvo_frame& frame) {
  const uint32 sequence = fSequence.load();
  fSequence.store(sequence + 1);
  fShown.store(frame.shown);
  fRetrace.store(frame.retrace);
  fMissed.store(frame.missed);
  fDropped.store(frame.dropped);
  fPeriod.store(frame.period);
  fNominal.store(frame.nominal_hz);
  fDrift.store(frame.drift);
  fPacedByClock.store(frame.paced_by_clock);
  fOutput.store(frame.output);
  fSequence.store(sequence + 2);
}

// Each field is written only when the caller's size covers the whole of it.
#define ZELVO_COPY_FIELD(field)                                          \
  if (info->size >= offsetof(zelvo_frame, field) + sizeof(record.field)) \
    info->field = record.field;

bool ZelvoTiming::Read(zelvo_frame* info) const {
  zelvo_frame record = {};
  for (;;) {
    const uint32 before = fSequence.load();
    if (before == 0)
      return false;
    if (before & 1)
      continue;
    record.shown = fShown.load();
    record.retrace = fRetrace.load();
    record.missed = fMissed.load();
    record.dropped = fDropped.load();
    record.period = fPeriod.load();
    record.nominal_hz = fNominal.load();
    record.drift = fDrift.load();
    record.paced_by_clock = fPacedByClock.load();
    record.output = fOutput.load();
    if (fSequence.load() == before)
      break;
  }
  ZELVO_COPY_FIELD(shown)
  ZELVO_COPY_FIELD(retrace)
  ZELVO_COPY_FIELD(missed)
  ZELVO_COPY_FIELD(dropped)
  ZELVO_COPY_FIELD(period)
  ZELVO_COPY_FIELD(nominal_hz)
  ZELVO_COPY_FIELD(drift)
  ZELVO_COPY_FIELD(paced_by_clock)
  ZELVO_COPY_FIELD(output)
  return true;
}

#undef ZELVO_COPY_FIELD

ZelvoPacer::ZelvoPacer(BScreen& screen)
    : fScreen(screen),
      fNominalHz(ZelvoTiming::RefreshRate(screen)),
      fNominalPeriod(fNominalHz > 0 ? 1e6 / fNominalHz : 1e6 / 60),
      fOpen(system_time()),
      fPacedByClock(false),
      fLastIndex(0),
      fLastTime(fOpen),
      fCurrent(0),
      fPeriod(fNominalPeriod),
      fScheduled(false),
      fSetting(0),
      fContent(0),
      fStart(0),
      fNext(0),
      fAccounted(0),
      fDue(0),
      fDueIndex(0),
      fTarget(0),
      fSkipped(0),
      fAnyShown(false),
      fPreviousIndex(0) {}

ZelvoPeriod::ZelvoPeriod(double nominal)
    : fNominal(nominal),
      fSamples(0),
      fLastX(0),
      fFirstTime(0),
      fMeanIndex(0),
      fMeanTime(0),
      fCovariance(0),
      fSpread(0) {}

// The slope of the retraces' times against their numbers, once they span enough periods;
// never more than twice the mode's period, nor less than half: a slope beyond is not a
// measure of this screen's retraces.
double ZelvoPeriod::Period() const {
  if (fLastX < kSpan || fSpread <= 0)
    return fNominal;
  return std::clamp(fCovariance / fSpread, fNominal / 2, fNominal * 2);
}

// A late wake-up (or a retrace the thread was not waiting for) shifts its own sample, never
// the ones after it, which a single miscount of the periods would do. A sample more than a
// quarter period off the line fitted so far, a wake-up too late to number, is left out of
// the fit: each such sample tilts it, the tilt moves the numbering of the samples after it,
// and the measure wanders off without end. Welford's running means and sums of products
// keep the fit exact over long runs.
void ZelvoPeriod::Add(bigtime_t time) {
  if (fSamples == 0)
    fFirstTime = time;
  const double y = double(time - fFirstTime);
  const double period = Period();
  const bool fitted = fLastX >= kSpan && fSpread > 0;
  const double x = std::max(fLastX, std::round(y / period));
  fLastX = x;
  if (fitted && std::fabs(y - (fMeanTime + period * (x - fMeanIndex))) > period / 4)
    return;
  fSamples++;
  const double dx = x - fMeanIndex;
  fMeanIndex += dx / double(fSamples);
  fMeanTime += (y - fMeanTime) / double(fSamples);
  fCovariance += dx * (y - fMeanTime);
  fSpread += dx * (x - fMeanIndex);
}

int64 ZelvoPacer::LastAtOrBefore(double time) const {
  return fLastIndex + int64(std::floor((time - double(fLastTime) + kSlack) / Period()));
}

// A retrace within the slack of the time counts as before it: a frame due just as a retrace
// comes (or taken just after one) is shown at the next.
int64 ZelvoPacer::FirstAtOrAfter(double time) const {
  return fLastIndex + int64(std::ceil((time - double(fLastTime) + kSlack) / Period()));
}

void ZelvoPacer::Schedule(bigtime_t now) {
  fCurrent = std::max(fCurrent, LastAtOrBefore(double(now)));
  fSkipped = 0;
  uint64 setting;
  const double rate = ZelvoTiming::Default().Rate(&setting);
  if (rate == 0) {
    fScheduled = false;
    fContent = 0;
    fTarget = fCurrent + 1;
    return;
  }
  fContent = 1e6 / rate;
  if (!fScheduled || setting != fSetting) {
    fScheduled = true;
    fSetting = setting;
    fAccounted = double(now);
    Restart(double(now));
  } else {
    const double tolerance = std::min(Period(), fContent) / 16;
    const double late = double(now) - (fStart + double(fNext) * fContent);
    if (late > fContent + tolerance) {
      // The content periods that ended before this frame are dropped; the one it falls in
      // is the frame's own.
      fSkipped =
          std::max<int64>(0, int64(std::floor((double(now) - fAccounted + kSlack) / fContent)));
      fAccounted += double(fSkipped) * fContent;
      Restart(double(now));
    }
  }
  fDue = fStart + double(fNext) * fContent;
  fDueIndex = FirstAtOrAfter(fDue);
  fTarget = std::max(fDueIndex, fCurrent + 1);
}

void ZelvoPacer::Restart(double now) {
  fStart = now;
  fNext = 0;
}

void ZelvoPacer::WaitForRetrace() {
  const bigtime_t called = system_time();
  fPacedByClock = fScreen.WaitForRetrace() != B_OK;
  if (fPacedByClock) {
    // The next tick of the clock at the mode's rate, less than a period away: a late frame
    // waits no longer than that. Each tick's time comes from its number, so no rounding
    // adds up.
    const double since = double(system_time() - fOpen);
    const double tick = std::floor((since + kSlack) / fNominalPeriod) + 1;
    snooze_until(fOpen + bigtime_t(std::floor(tick * fNominalPeriod)), B_SYSTEM_TIMEBASE);
  }
  Observe(called, system_time());
}

// The retrace that ended a wait is the first after the wait began: its number comes from the
// time of the call, which a late wake-up does not move (the first ones are counted from the
// opening). Its time, as the thread wakes to it, is a sample of the period.
void ZelvoPacer::Observe(bigtime_t called, bigtime_t time) {
  fLastIndex = std::max(fLastIndex + 1, LastAtOrBefore(double(called)) + 1);
  fLastTime = time;
  fCurrent = fLastIndex;
  fPeriod.Add(time);
}

// With a content rate the frame stands for the content frames due by its retrace, at least
// the one it was taken for: each one beyond it is dropped, and the next frame taken is the
// first due after the retrace.
void ZelvoPacer::Shown(int32 output) {
  zelvo_frame frame = {};
  frame.size = sizeof(frame);
  frame.shown = fLastTime;
  frame.retrace = fLastIndex;
  if (fContent > 0) {
    const int64 latest =
        std::max(fNext, int64(std::floor((double(fLastTime) - kSlack - fStart) / fContent)));
    frame.missed = std::max<int64>(0, fLastIndex - fDueIndex);
    frame.dropped = fSkipped + latest - fNext;
    frame.drift = double(fLastTime) - fDue;
    fAccounted += double(latest - fNext + 1) * fContent;
    fNext = latest + 1;
  } else if (fAnyShown) {
    frame.missed = std::max<int64>(0, fLastIndex - fPreviousIndex - 1);
  }
  frame.period = Period();
  frame.nominal_hz = fNominalHz;
  frame.paced_by_clock = fPacedByClock ? 1 : 0;
  frame.output = output;
  fAnyShown = true;
  fPreviousIndex = fLastIndex;
  ZelvoTiming::Default().Publish(frame);
}
