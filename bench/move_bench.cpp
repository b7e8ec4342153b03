// A window move on the headless screen: what the server spends repainting the screen and
// the event log's growth per move, at ordinary and large screen sizes.
#include <Application.h>
#include <DirectWindow.h>
#include <View.h>
#include <standin/Control.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace {

class Window : public BDirectWindow {
 public:
  explicit Window(BRect frame) : BDirectWindow(frame, "move", B_TITLED_WINDOW, 0) {
    auto* view = new BView(Bounds(), "", B_FOLLOW_ALL, B_WILL_DRAW);
    view->SetViewColor(0, 0, 0, 255);
    AddChild(view);
  }
};

// Bytes handed out by malloc, large blocks (mapped one by one) included.
size_t heap_in_use() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A 320 x 200 window dragged back and forth by 8 pixels, as a user drags it.
void BM_Move(benchmark::State& state) {
  standin::ScreenSettings s;
  s.width = static_cast<int32>(state.range(0));
  s.height = static_cast<int32>(state.range(1));
  s.rate_hz = 60;
  standin::configure_screen(s);
  if (be_app == nullptr)
    new BApplication("application/x-vnd.zelvo-move-bench");
  auto* window = new Window(BRect(100, 100, 419, 299));
  window->Show();
  // Heap growth is measured once the event log has had time to fill (once per run, on the
  // first screen): from then on it should stay flat.
  static bool warmed_up = false;
  if (!warmed_up) {
    standin::clear_events();
    for (int i = 0; i < 5000; ++i)
      window->MoveTo(100 + 8 * (i % 2), 100);
    warmed_up = true;
  }
  const size_t heap_before = heap_in_use();
  int64_t moves = 0;
  for (auto _ : state) {
    const float x = moves % 2 == 0 ? 108 : 100;
    window->MoveTo(x, 100);
    ++moves;
  }
  const double grown = static_cast<double>(heap_in_use()) - static_cast<double>(heap_before);
  state.counters["heap_bytes_per_move"] = grown / static_cast<double>(moves);
  state.counters["log_events"] = static_cast<double>(standin::events().size());
  window->Hide();
}

BENCHMARK(BM_Move)
    ->Args({640, 480})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
