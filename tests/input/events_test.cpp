// Input injected on the headless screen against what the public functions report: keys
// with and without characters, modifiers, repeats, the mouse in window mode and in full
// screen, outside the picture, the wheel, focus, and a full queue.
#include <zelvo.h>

#include <atomic>
#include <functional>
#include <thread>

#include "events.h"

namespace {

using Events = ChildTest;

// One step of a scripted session: input to inject and the complete report it must cause. Rows run
// in order on the same window, so held keys, held buttons and the mouse position carry over from
// one row to the next; moving or removing a row can change what later rows report.
struct Row {
  const char* name;
  // Only injects. Polling in here would take events out of the queue before run_rows compares
  // them.
  std::function<void(int32 window)> inject;
  // Lines in the format of describe, in the order of arrival. An empty list means that the input
  // must cause no event at all.
  std::vector<std::string> expected;
};

// Each row is drained before the next one injects, so an event is charged to the row that caused
// it. The whole list is compared, which makes an extra or reordered event fail just as a missing
// one does.
void run_rows(int32 window, const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    row.inject(window);
    const std::vector<std::string> got = describe_all(drain(window));
    require(got == row.expected,
            std::string(row.name) + ": got" + join(got) + "\nexpected" + join(row.expected));
  }
}

// The rows build up the held keys that the checks after them read. A is pressed, repeated and
// released before it is pressed again with Shift, while S only ever gets a key up, so it must be
// neither reported nor held.
TEST_F(Events, KeysReachTheProgramWithTheirNumbersCharactersModifiersAndRepeats) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window();
    const std::vector<Row> rows = {
        {"a letter",
         [](int32 w) { standin::key_down(w, key(ZELVO_KEY_A, "a")); },
         {"down key=3c bytes=61 mods=0"}},
        {"held down, repeated",
         [](int32 w) { standin::key_down(w, key(ZELVO_KEY_A, "a", 0, true)); },
         {"down key=3c bytes=61 mods=0 repeat"}},
        {"released",
         [](int32 w) { standin::key_up(w, key(ZELVO_KEY_A, "a")); },
         {"up key=3c bytes=61 mods=0"}},
        {"a key up without its key down is not reported",
         [](int32 w) { standin::key_up(w, key(ZELVO_KEY_S, "s")); },
         {}},
        {"Shift alone has no character, then Shift+A",
         [](int32 w) {
           // The key press and the change of modifiers are injected separately, and only the press
           // shows up in the expected lines. Neither Shift nor A is released afterwards, which the
           // zelvo_key_down checks below depend on.
           standin::key_down(w, key(ZELVO_KEY_LEFT_SHIFT, "", B_SHIFT_KEY));
           standin::modifiers_changed(w, B_SHIFT_KEY, 0);
           standin::key_down(w, key(ZELVO_KEY_A, "A", B_SHIFT_KEY));
         },
         {"down key=4b bytes= mods=1", "down key=3c bytes=41 mods=1"}},
        {"Control+F is an ordinary key with its control character",
         [](int32 w) {
           // With Control the bytes hold the control character 0x06 and not the letter, so the
           // letter is supplied apart in raw_char. The report must show the byte as it is, as
           // bytes=06.
           standin::KeyInput k = key(ZELVO_KEY_F, "\x06", B_CONTROL_KEY);
           k.raw_char = 'f';
           standin::key_down(w, k);
         },
         {"down key=3f bytes=06 mods=4"}},
        {"Command with another key is the program's",
         [](int32 w) { standin::key_down(w, key(ZELVO_KEY_G, "g", B_COMMAND_KEY)); },
         {"down key=40 bytes=67 mods=2"}},
        {"a character of two bytes",
         [](int32 w) { standin::key_down(w, key(ZELVO_KEY_NON_US_BACKSLASH, "\xc3\xa9")); },
         {"down key=69 bytes=c3a9 mods=0"}},
        {"Escape, an arrow and an F key",
         [](int32 w) {
           // None of these three gets a key up, so Escape still counts as held after the rows.
           // They carry no modifiers, which is why zelvo_modifiers must then be 0 although Shift
           // itself was never released.
           standin::key_down(w, key(ZELVO_KEY_ESCAPE, "\x1b"));
           standin::key_down(w, key(ZELVO_KEY_LEFT_ARROW, "\x1c"));
           standin::key_down(w, key(ZELVO_KEY_F3, "\x10"));
         },
         {"down key=01 bytes=1b mods=0", "down key=61 bytes=1c mods=0",
          "down key=04 bytes=10 mods=0"}},
    };
    run_rows(window, rows);
    require(zelvo_key_down(ZELVO_KEY_ESCAPE) == 1 && zelvo_key_down(ZELVO_KEY_LEFT_SHIFT) == 1 &&
                zelvo_key_down(ZELVO_KEY_A) == 1,
            "Escape, Shift and A (pressed again with Shift) are held");
    require(
        zelvo_key_down(ZELVO_KEY_S) == 0 && zelvo_key_down(-1) == 0 && zelvo_key_down(1000) == 0,
        "S, whose key up came alone, and keys out of range are not");
    require(zelvo_modifiers() == 0, "the modifiers of the latest key: none");
    standin::modifiers_changed(window, B_SHIFT_KEY | B_CAPS_LOCK, B_SHIFT_KEY);
    require(drain(window).empty(), "a change of modifiers is no event");
    require(zelvo_modifiers() == (B_SHIFT_KEY | B_CAPS_LOCK), "but the state has it");
    zelvo_close();
  });
}

// Screen positions are given relative to kLeft and kTop, so the expected numbers are the offsets
// themselves: screen (170, 160) is picture pixel (10, 20). Buttons pressed in one row stay held
// until a later row releases them.
TEST_F(Events, TheMouseIsInPicturePixelsInBothModesAndOutsideThePictureAsItIs) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window();
    const std::vector<Row> window_mode = {
        {"a move",
         [](int32 w) { standin::mouse_moved(w, at(kLeft + 10, kTop + 20)); },
         {"move 10,20 button=0 buttons=0 clicks=0 mods=0"}},
        {"a double click of the secondary button",
         [](int32 w) {
           // The buttons passed to at() are those down after the event, not the one that changed.
           // This button stays down for the next row.
           standin::mouse_down(w, at(kLeft + 10, kTop + 20, B_SECONDARY_MOUSE_BUTTON, 2));
         },
         {"press 10,20 button=2 buttons=2 clicks=2 mods=0"}},
        {"a second button while the first is held",
         [](int32 w) {
           // Both buttons are now down, so buttons=3. The reported button is the one that was
           // added: 3 without the 2 already held leaves 1.
           standin::mouse_down(
               w, at(kLeft + 10, kTop + 20, B_SECONDARY_MOUSE_BUTTON | B_PRIMARY_MOUSE_BUTTON));
         },
         {"press 10,20 button=1 buttons=3 clicks=1 mods=0"}},
        {"dragged out of the window, the moves still come",
         [](int32 w) {
           // The 3 keeps both buttons held during the drag. The positions are not clamped to the
           // picture: 100 - 160 gives -60, and 485 - 160 gives 325, beyond the last column 319.
           standin::mouse_moved(w, at(kLeft - 60, kTop - 40, 3));
           standin::mouse_moved(w, at(kLeft + kWidth + 5, kTop + kHeight, 3));
         },
         {"move -60,-40 button=0 buttons=3 clicks=0 mods=0",
          "move 325,200 button=0 buttons=3 clicks=0 mods=0"}},
        {"released outside",
         [](int32 w) {
           // For a release too, at() gets what remains down. Going from 3 to 1 releases button 2,
           // and going from 1 to 0 releases button 1. The next row needs this, since it expects
           // silence from a move outside with no button held.
           standin::mouse_up(w, at(kLeft + kWidth + 5, kTop + kHeight, 1));
           standin::mouse_up(w, at(kLeft + kWidth + 5, kTop + kHeight, 0));
         },
         {"release 325,200 button=2 buttons=1 clicks=0 mods=0",
          "release 325,200 button=1 buttons=0 clicks=0 mods=0"}},
        {"with no button held, a move outside the window does not reach it",
         [](int32 w) { standin::mouse_moved(w, at(kLeft - 1, kTop)); },
         {}},
        {"back inside; the wheel reports where the mouse is",
         [](int32 w) {
           // The wheel calls take no position, so the 319,199 in their reports must come from this
           // move. The zelvo_mouse check after the rows reads the same position.
           standin::mouse_moved(w, at(kLeft + kWidth - 1, kTop + kHeight - 1));
           standin::mouse_wheel(w, 0, 3);
           standin::mouse_wheel(w, -1.5f, 0);
         },
         {"move 319,199 button=0 buttons=0 clicks=0 mods=0", "wheel 0,3 at 319,199",
          "wheel -1.5,0 at 319,199"}},
    };
    run_rows(window, window_mode);
    int32_t x = 0, y = 0;
    require(zelvo_mouse(&x, &y) == 0 && x == kWidth - 1 && y == kHeight - 1, "the mouse state");

    // Full screen: the picture is centred on the 640 x 480 screen, at (160, 140) too, and
    // the whole screen is the view.
    require(standin::press_shortcut(window, 'f', B_COMMAND_KEY), "Command+F is a shortcut");
    require(standin::wait_idle(window) && info_of(window).full_screen, "full screen");
    const std::vector<Row> full_screen = {
        {"the picture's corner",
         [](int32 w) { standin::mouse_moved(w, at(kLeft, kTop)); },
         {"move 0,0 button=0 buttons=0 clicks=0 mods=0"}},
        {"the screen's corners, outside the picture",
         [](int32 w) {
           // No button is held for this move, yet it is reported, unlike a move outside the window
           // in window mode. The corners become 0 - 160 = -160 and 0 - 140 = -140, then 639 - 160
           // = 479 and 479 - 140 = 339. The press is left unreleased for the zelvo_mouse check
           // below.
           standin::mouse_moved(w, at(0, 0));
           standin::mouse_down(w, at(639, 479, B_PRIMARY_MOUSE_BUTTON));
         },
         {"move -160,-140 button=0 buttons=0 clicks=0 mods=0",
          "press 479,339 button=1 buttons=1 clicks=1 mods=0"}},
    };
    run_rows(window, full_screen);
    require(zelvo_mouse(nullptr, nullptr) == B_PRIMARY_MOUSE_BUTTON, "the button is held");
    zelvo_close();
  });
}

// Wherever the picture is drawn, the mouse over a drawn pixel reports that pixel: screens
// whose margins halve with and without a remainder, a picture larger than the screen, big
// pixels, and a picture of a new size from its first frame on. Each pixel of the picture
// holds its own position, with a bit set that tells it from the black around it.
TEST_F(Events, TheMouseReportsThePicturePixelDrawnUnderIt) {
  struct Case {
    int32 width, height, scale;
  };
  // For the 320 x 200 picture, 641 x 481 leaves odd margins of 321 and 281, 642 x 482 even ones of
  // 322 and 282, and 321 x 201 a single spare pixel. 301 x 151 is smaller than the picture. At
  // scale 2 the picture covers 640 x 400 of 643 x 483; at scale 3 it would need 960 x 600, more
  // than 701 x 421.
  for (const Case c : {Case{641, 481, 1}, Case{642, 482, 1}, Case{321, 201, 1}, Case{301, 151, 1},
                       Case{643, 483, 2}, Case{701, 421, 3}}) {
    SCOPED_TRACE(testing::Message()
                 << "screen " << c.width << "x" << c.height << " at x" << c.scale);
    EXPECT_CHILD_EXITS_CLEANLY({
      standin::configure_screen(screen_of(c.width, c.height));
      require(zelvo_set_scale(c.scale, c.scale) == 1, "zelvo_set_scale returns 1");
      require(zelvo_open("input", kWidth, kHeight) == 1, "zelvo_open returns 1");
      const int32 window = the_window();
      struct Size {
        // The second size differs from the one the window was opened with, so its first
        // zelvo_update_sized call in window mode also changes the picture's size, and the probes
        // look at that very frame.
        int32 width, height;
      };
      for (const Size size : {Size{kWidth, kHeight}, Size{173, 91}}) {
        std::vector<uint32_t> picture(size_t(size.width) * size.height);
        // The index fits below the marker bit: the larger picture has 64000 pixels, far fewer than
        // 0x800000. In a picture 320 wide, pixel (5, 2) has index 2 * 320 + 5 = 645 and is stored
        // as 0x800285.
        for (size_t i = 0; i < picture.size(); i++)
          picture[i] = 0x800000 | uint32_t(i);
        // Window mode comes first, so for the second size this also takes the window back out of
        // the full screen that the first size ended in.
        for (const bool full_screen : {false, true}) {
          require(zelvo_set_full_screen(full_screen) == 1, "zelvo_set_full_screen returns 1");
          require(zelvo_update_sized(picture.data(), size.width, size.height) == 1,
                  "zelvo_update_sized returns 1");
          // Copied after the update and before the mouse moves, so the probes are judged by the
          // frame just drawn.
          const standin::FrameBufferCopy fb = standin::read_frame_buffer();
          int32 probed = 0;
          for (const standin::MouseInput& probe :
               {at(c.width / 2, c.height / 2), at(0, 0), at(c.width - 1, c.height - 1),
                at(c.width / 3, c.height - 2)}) {
            // Reads four bytes per pixel, lowest byte first, and ignores the fourth, which gives
            // back the marker and index as stored. Rows are stepped by bytes_per_row because a row
            // may be longer than its pixels.
            const uint8* p = &fb.bytes[size_t(probe.y) * fb.bytes_per_row + size_t(probe.x) * 4];
            const uint32_t drawn = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            // Without the marker the probe hit the surroundings, which hold no position to compare
            // with.
            if ((drawn & 0x800000) == 0)
              continue;
            // Undoes the packing: index 645 in a picture 320 wide gives x = 645 % 320 = 5 and y =
            // 645 / 320 = 2. The expectation thus comes from what was drawn, not from a second
            // copy of the centring arithmetic.
            const uint32_t i = drawn & 0x7FFFFF;
            char expected[80];
            std::snprintf(expected, sizeof expected,
                          "move %u,%u button=0 buttons=0 clicks=0 mods=0",
                          unsigned(i % uint32_t(size.width)), unsigned(i / uint32_t(size.width)));
            standin::mouse_moved(window, probe);
            const std::vector<std::string> got = describe_all(drain(window));
            require(got == std::vector<std::string>{expected},
                    std::to_string(size.width) + "x" + std::to_string(size.height) +
                        (full_screen ? " in full screen" : " in the window") + " at " +
                        std::to_string(probe.x) + "," + std::to_string(probe.y) + ": got" +
                        join(got) + "\nexpected " + expected);
            probed++;
          }
          // Probes beside the picture are skipped, so without this check a frame that stayed black
          // would pass with nothing compared.
          require(probed > 0, "the picture is drawn under one of the probes at least");
        }
      }
      zelvo_close();
    });
  }
}

// At scale 3 a picture pixel is three screen pixels wide: positions round down, so the three
// screen pixels left of the picture are picture pixel -1. Full screen on 1000 x 700 puts the
// 960 x 600 picture at (20, 50).
TEST_F(Events, BigPixelsGiveThePicturePixelRoundedDown) {
  EXPECT_CHILD_EXITS_CLEANLY({
    standin::configure_screen(screen_of(1000, 700));
    require(zelvo_set_scale(1, 3) == 1, "zelvo_set_scale returns 1");
    require(zelvo_open("input", kWidth, kHeight) == 1, "zelvo_open returns 1");
    const int32 window = the_window();
    require(standin::press_shortcut(window, 'f', B_COMMAND_KEY), "Command+F is a shortcut");
    require(standin::wait_idle(window) && info_of(window).full_screen, "full screen");
    struct Case {
      // The negative cases tell rounding down from C++ division, which truncates: -1 / 3 is 0, but
      // the pixel must be -1. -3 is still in pixel -1 and -4 begins pixel -2. At the far end 959
      // is in the last column, 319, and 960 is the first position past it.
      int32 screen_x, screen_y, x, y;  // screen pixels into the picture, and the picture pixel
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{2, 2, 0, 0}, Case{3, 3, 1, 1}, Case{-1, -1, -1, -1},
                         Case{-3, -3, -1, -1}, Case{-4, -4, -2, -2}, Case{959, 599, 319, 199},
                         Case{960, 600, 320, 200}}) {
      // 20 and 50 are the margins left and above, (1000 - 960) / 2 and (700 - 600) / 2. They are
      // wide enough to keep every case on the screen, from 16,46 to 980,650.
      standin::mouse_moved(window, at(20 + c.screen_x, 50 + c.screen_y));
      const std::string expected = "move " + std::to_string(c.x) + "," + std::to_string(c.y) +
                                   " button=0 buttons=0 clicks=0 mods=0";
      const std::vector<std::string> got = describe_all(drain(window));
      require(got == std::vector<std::string>{expected},
              std::to_string(c.screen_x) + "," + std::to_string(c.screen_y) +
                  " screen pixels in: got" + join(got) + "\nexpected " + expected);
    }
    zelvo_close();
  });
}

TEST_F(Events, LosingTheFocusReleasesTheHeldKeys) {
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window();
    run_rows(window,
             {
                 {"gained", [](int32 w) { standin::activate_window(w, true); }, {"focus gained"}},
                 {"two keys held, then the focus goes",
                  [](int32 w) {
                    // Both keys are still down when the focus goes, so the window must report key
                    // ups that nobody injected. These come before the focus lost line and carry no
                    // bytes and no modifiers, even though Shift was held.
                    standin::key_down(w, key(ZELVO_KEY_W, "w"));
                    standin::key_down(w, key(ZELVO_KEY_LEFT_SHIFT, "", B_SHIFT_KEY));
                    standin::activate_window(w, false);
                  },
                  {"down key=28 bytes=77 mods=0", "down key=4b bytes= mods=1",
                   "up key=28 bytes= mods=0", "up key=4b bytes= mods=0", "focus lost"}},
                 {"their real key ups come later and are not reported again",
                  [](int32 w) { standin::key_up(w, key(ZELVO_KEY_W, "w")); },
                  {}},
             });
    require(zelvo_key_down(ZELVO_KEY_W) == 0 && zelvo_key_down(ZELVO_KEY_LEFT_SHIFT) == 0 &&
                zelvo_modifiers() == 0,
            "nothing held");
    zelvo_close();
  });
}

// Command+F, repeated or not, toggles and is never delivered; its key up is not either.
TEST_F(Events, CommandFStaysTheWindowsOwn) {
  // The repeated key down tells one toggle from two: if it toggled as well, the window would be
  // back in window mode and the full screen check would fail. Adding Shift makes it a different
  // combination, reported with mods=3, Command's 2 and Shift's 1.
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window();
    standin::key_down(window, key(ZELVO_KEY_LEFT_COMMAND, "", B_COMMAND_KEY));
    standin::key_down(window, key(ZELVO_KEY_F, "f", B_COMMAND_KEY));
    standin::key_down(window, key(ZELVO_KEY_F, "f", B_COMMAND_KEY, true));
    standin::key_up(window, key(ZELVO_KEY_F, "f", B_COMMAND_KEY));
    const std::vector<std::string> got = describe_all(drain(window));
    require(standin::wait_idle(window), "the switch is done");
    require(info_of(window).full_screen, "one toggle: full screen");
    require(got == std::vector<std::string>{"down key=5d bytes= mods=2"},
            "only the Command key:" + join(got));
    standin::key_down(window, key(ZELVO_KEY_F, "F", B_COMMAND_KEY | B_SHIFT_KEY));
    require(describe_all(drain(window)) == std::vector<std::string>{"down key=3f bytes=46 mods=3"},
            "Command+Shift+F is the program's");
    require(info_of(window).full_screen, "and does not toggle");
    zelvo_close();
  });
}

// A full queue merges the oldest mouse moves first; what must be dropped is counted.
TEST_F(Events, AFullQueueMergesMovesFirstAndCountsWhatItDrops) {
  // Nothing polls until all input of a part is in, so the queue has to overflow. The first part
  // sends 768 moves between two keys and must lose nothing, as moves and wheel steps can merge.
  // The second sends 300 keys, which cannot: 256 are kept, and the remaining 44 must appear in the
  // lost field of the oldest one kept.
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window();
    const int32 moves = 3 * 256;
    standin::key_down(window, key(ZELVO_KEY_1, "1"));
    for (int32 i = 0; i < moves; i++) {
      // Each move has a position of its own, running along the rows of the picture. The last, i =
      // 767, is at 767 % 320 = 127 and 767 / 320 = 2, and must survive the merging just before the
      // final key.
      standin::mouse_moved(window, at(kLeft + i % kWidth, kTop + i / kWidth));
      // True for i = 0, 100 and so on to 700, which makes eight steps of 1 and the total of 8
      // checked below.
      if (i % 100 == 0)
        standin::mouse_wheel(window, 0, 1);
    }
    standin::key_down(window, key(ZELVO_KEY_2, "2"));
    std::vector<zelvo_event> events = drain(window);
    require(events.size() <= 256, "at most 256 events, got " + std::to_string(events.size()));
    require(describe(events.front()) == "down key=12 bytes=31 mods=0" &&
                describe(events.back()) == "down key=13 bytes=32 mods=0",
            "both keys, in order:" + join(describe_all(events)));
    float wheel = 0;
    for (const zelvo_event& e : events) {
      require(e.lost == 0, "nothing dropped: " + describe(e) + " lost " + std::to_string(e.lost));
      // Sums the steps instead of counting events, since merged wheel events carry the total of
      // several steps.
      if (e.type == ZELVO_WHEEL)
        wheel += e.wheel_y;
    }
    require(wheel == 8, "every wheel step is kept, merged: " + std::to_string(wheel));
    const zelvo_event& last_move = events[events.size() - 2];
    require(describe(last_move) == "move " + std::to_string((moves - 1) % kWidth) + "," +
                                       std::to_string((moves - 1) / kWidth) +
                                       " button=0 buttons=0 clicks=0 mods=0",
            "the last move stands: " + describe(last_move));

    // Nothing to merge: keys beyond the capacity are dropped, and counted.
    const int32 keys = 300;
    for (int32 i = 0; i < keys; i++)
      standin::key_down(window, key(ZELVO_KEY_Q, "q", 0, i > 0));
    events = drain(window);
    uint32 lost = 0;
    for (const zelvo_event& e : events)
      lost += e.lost;
    require(
        events.size() == 256 && events.size() + lost == keys,
        std::to_string(events.size()) + " events and " + std::to_string(lost) + " counted as lost");
    require(events.front().lost == keys - 256, "the oldest kept carries the count");
    zelvo_close();
  });
}

// Polling from another thread while keys arrive: every key is reported or counted.
TEST_F(Events, PollingFromAnotherThreadLosesNoKeyWithoutACount) {
  // With 2000 keys and room for 256 events, how many are dropped depends on the timing of the two
  // threads, but the reported and the lost ones together must always make 2000. The plain counter
  // seen is written by the poller alone and read here only after join.
  EXPECT_CHILD_EXITS_CLEANLY({
    const int32 window = open_window();
    const uint32 keys = 2000;
    std::atomic<bool> done{false};
    uint32 seen = 0;
    std::thread poller([&] {
      zelvo_event e;
      for (;;) {
        // Read before the queue is emptied, not after. The flag is set once the window has handled
        // every key, so a pass that starts with it set finds all that is left; reading it after
        // the loop could miss keys that arrived in between.
        const bool last = done.load();
        // The lost count is added whatever the type of the event that carries it. Only keys are
        // injected here, so what is lost can be counted as keys.
        while (zelvo_poll_event(&e) == 1)
          seen += (e.type == ZELVO_KEY_DOWN ? 1 : 0) + e.lost;
        if (last)
          return;
        // The results are ignored: these calls read the input state from this thread while the
        // window is still taking in keys.
        int32_t x = 0, y = 0;
        zelvo_mouse(&x, &y);
        zelvo_key_down(ZELVO_KEY_Q);
      }
    });
    for (uint32 i = 0; i < keys; i++)
      standin::key_down(window, key(ZELVO_KEY_Q, "q", 0, i > 0));
    require(standin::wait_idle(window), "the window handles its messages");
    done.store(true);
    poller.join();
    require(seen == keys,
            std::to_string(seen) + " keys reported or counted, of " + std::to_string(keys));
    zelvo_close();
  });
}

}  // namespace
