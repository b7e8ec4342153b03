// Frame timing: the content rate the program asks for, the record of the last frame shown,
// and the drawing thread's pacing of each frame by retrace, clock and content schedule.
#pragma once

#include <OS.h>
#include <Screen.h>
#include <SupportDefs.h>

#include <zelvo.h>

#include <atomic>

// Process-wide, so that the rate may be set before a window opens and the record read from
// any thread. The record is a sequence lock of atomics: its one writer (the drawing thread)
// makes the sequence odd while it writes, and a reader tries again until it has read the
// fields between two equal, even sequence numbers. Nothing waits.
class ZelvoTiming {
 public:
  static ZelvoTiming& Default();

  // The screen's refresh rate in Hz from its display mode; 0 when the mode does not give it.
  static double RefreshRate(BScreen& screen);

  // 0, or 1 to 1000 frames a second; false, with nothing changed, for any other value.
  bool SetRate(double hz);
  // The content rate, and the number of its latest setting (each setting starts a schedule).
  double Rate(uint64* setting) const;

  // The drawing thread's record of the frame it has just shown.
  void Publish(const zelvo_frame& frame);
  // Copies the last record into the fields that `info->size` covers; false before the first.
  bool Read(zelvo_frame* info) const;

  constexpr ZelvoTiming() = default;

 private:
  std::atomic<double> fRate{0};
  std::atomic<uint64> fSetting{0};
  std::atomic<uint32> fSequence{0};  // 0 before the first record; odd while one is written
  std::atomic<int64> fShown{0};
  std::atomic<int64> fRetrace{0};
  std::atomic<int64> fMissed{0};
  std::atomic<int64> fDropped{0};
  std::atomic<double> fPeriod{0};
  std::atomic<double> fNominal{0};
  std::atomic<double> fDrift{0};
  std::atomic<int32> fPacedByClock{0};
  std::atomic<int32> fOutput{0};
};

// The period measured from the retraces the drawing thread sees: least squares of their times
// against their numbers of periods since the first seen, each number counted from its time at
// the period measured so far. Until the retraces span enough periods, and where the
// measure is not of the mode's retraces, the mode's own period.
class ZelvoPeriod {
 public:
  explicit ZelvoPeriod(double nominal);  // microseconds
  double Period() const;
  // A retrace seen at `time`.
  void Add(bigtime_t time);

 private:
  double fNominal;
  int64 fSamples;
  double fLastX;
  bigtime_t fFirstTime;
  double fMeanIndex;
  double fMeanTime;
  double fCovariance;
  double fSpread;
};

// The drawing thread's view of the screen's time: which retrace each frame waits for, the
// period measured from the retraces it sees, and the record of each frame shown. Retraces
// are numbered from the window's opening; those the thread does not wait for (while the
// program is slow) are counted from the time between the ones it sees.
//
// With a content rate, content frame n of a schedule is due at its start + n content
// periods, and a retrace shows the content frames due at or before it. The frame taken is
// the first content frame not yet shown; it waits for the first retrace at or after its due
// time, and at that retrace it stands for every content frame due by then: those beyond the
// first are `dropped`. A frame taken more than one content period after its due time starts
// the schedule again from itself, and the content periods that ended before it are dropped.
// The invariant, at every frame shown: (frames shown + dropped since the rate was set) x the
// content period - (the retrace's time - the first frame's due time) lies in [0, 1] content
// periods while the schedule has not restarted (the frames shown and dropped are the content
// frames due by the retrace), and in (-1, 1] after a restart.
class ZelvoPacer {
 public:
  // Opening: the mode's rate, and the time retraces are counted from.
  explicit ZelvoPacer(BScreen& screen);

  // A frame was taken at `now`: which retrace it is for. Without a content rate, the next
  // one; with one, the first at or after its due time, and never one that has passed.
  void Schedule(bigtime_t now);
  // Whether the frame waits for a later retrace before it is drawn.
  bool Early() const { return fCurrent + 1 < fTarget; }
  // Waits for the next retrace, or where the screen has none for the next tick of the
  // clock at the mode's rate, and notes its number and time.
  void WaitForRetrace();
  // The frame drawn before the last wait is on the screen, having gone there by `output`
  // (ZELVO_OUTPUT_DIRECT ...): publishes its record.
  void Shown(int32 output);

 private:
  double Period() const { return fPeriod.Period(); }
  // The number of the latest retrace at or before `time`, and of the first at or after it.
  int64 LastAtOrBefore(double time) const;
  int64 FirstAtOrAfter(double time) const;
  void Observe(bigtime_t called, bigtime_t time);
  // A content schedule from `now`, its frame 0 due then.
  void Restart(double now);

  BScreen& fScreen;
  double fNominalHz;
  double fNominalPeriod;  // microseconds
  bigtime_t fOpen;
  bool fPacedByClock;
  // The latest retrace seen (number 0, at fOpen, before any).
  int64 fLastIndex;
  bigtime_t fLastTime;
  int64 fCurrent;  // the latest retrace known to have passed
  ZelvoPeriod fPeriod;
  // The content schedule: its frame n is due at fStart + n fContent; fNext is the first not
  // yet shown. fAccounted is the end of the content time the frames shown and dropped stand
  // for, which a restart moves by whole content periods only.
  bool fScheduled;
  uint64 fSetting;
  double fContent;  // microseconds; 0 without a content rate
  double fStart;
  int64 fNext;
  double fAccounted;
  // The frame taken: its due time and retrace, the retrace it waits for, and the content
  // frames a restart before it dropped.
  double fDue;
  int64 fDueIndex;
  int64 fTarget;
  int64 fSkipped;
  // The previous frame shown, for the retraces missed without a content rate.
  bool fAnyShown;
  int64 fPreviousIndex;
};
