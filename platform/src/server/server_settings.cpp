// Reading the stand-in's settings from the environment.
#include "server/server_settings.h"

#include "server/server_display.h"
#include "server/server_pixel_layouts.h"
#include "server/server_snapshot.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace standin {

namespace {

// Turns the ZELVO_ environment variables into a Settings, checking them one after another and
// stopping at the first bad value with a one-line error. The screen variable is the involved one:
// it is split at commas, each item is trimmed, lowered and matched to a kind, and the result is
// kept only if the whole list is good. The same screen parser also serves callers that have a text
// of their own and no Settings to flag. Text quoted in errors is shortened and stripped of control
// characters first.
constexpr int32 kMaxSide = 16384;
constexpr int32 kMaxRate = 10000;
constexpr size_t kMaxQuoted = 60;
// The hook deadline, in seconds: the server counts it in microseconds, and below a
// millisecond no hook could ever keep it.
constexpr double kMinDeadline = 0.001;
constexpr double kMaxDeadline = 86400;

// What ZELVO_SCREEN takes, the formats named from the table of layouts.
const std::string& screen_expects() {
  static const std::string text =
      "expected comma-separated items, each kind at most once: WxH, a pixel format (" +
      format_names() +
      "), fullscreen-only, software-cursor, no-direct, no-retrace, NNhz (such as 60hz or 59.94hz)";
  return text;
}

// A decimal number from 1 to `max` filling the whole text.
bool parse_count(const std::string& text, int64_t max, int64_t& value) {
  // Eighteen digits always fit in an int64_t, so strtoll cannot overflow; leading zeros count
  // towards the limit.
  if (text.empty() || text.size() > 18)
    return false;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
  }
  value = std::strtoll(text.c_str(), nullptr, 10);
  return value >= 1 && value <= max;
}

bool all_digits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A rate in hertz: digits, with a fraction after a point where wanted (59.94), from 1 to
// kMaxRate. Read by hand: strtod would follow the program's locale.
bool parse_rate(const std::string& text, double& rate) {
  const size_t point = text.find('.');
  const std::string whole = text.substr(0, point);
  // "59.94" splits into 59 and 94, giving 59 + 94 / 100. Without a point the fraction is "0";
  // "60." and ".5" fail because one part is empty, and "1.2.3" because "2.3" is not all digits.
  const std::string fraction = point == std::string::npos ? "0" : text.substr(point + 1);
  if (!all_digits(whole) || whole.size() > 5 || !all_digits(fraction) || fraction.size() > 6)
    return false;
  rate = static_cast<double>(std::stoll(whole)) +
         static_cast<double>(std::stoll(fraction)) /
             std::pow(10.0, static_cast<double>(fraction.size()));
  return rate >= 1 && rate <= kMaxRate;
}

// Settings are read leniently where no meaning changes: surrounding spaces and case.
std::string trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\n\r\f\v");
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(" \t\n\r\f\v") - first + 1);
}

std::string token(const std::string& text) {
  std::string t = trimmed(text);
  // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the cast
  // to unsigned char.
  for (char& c : t)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return t;
}

// The kinds of item, each at most once in a screen, and what a line calls them.
enum class ItemKind { size, format, window_mode, cursor, direct, retrace, rate, count };
// Indexed by ItemKind, so the order must match the enum; the assertion below checks only the
// number of entries.
constexpr const char* kItemNouns[] = {
    "size",       "pixel format", "fullscreen-only", "software-cursor", "no-direct",
    "no-retrace", "rate"};
static_assert(std::size(kItemNouns) == static_cast<size_t>(ItemKind::count));

// Expects an item already trimmed and in lower case. Success sets `kind` and stores the value in
// `s`; failure puts the reason in `why`. `flags` is null when the caller has no Settings to mark.
bool parse_item(const std::string& item, ScreenSettings& s, Settings* flags, ItemKind& kind,
                std::string& why) {
  if (const color_space format = format_named(item); format != B_NO_COLOR_SPACE) {
    kind = ItemKind::format;
    s.format = format;
    // Clears the depth set before, which belonged to the earlier format.
    s.bits_per_pixel = 0;
    if (flags)
      flags->format_given = true;
    return true;
  }
  // The red/blue-exchanged names of old: no served format has those layouts.
  if (item.size() > 3 && item.compare(0, 3, "bgr") == 0 && layout_named("rgb" + item.substr(3))) {
    why = quoted(item) +
          " is not a pixel format (formats have the platform's names; a _big one is the same " +
          "word stored high byte first)";
    return false;
  }
  if (item == "fullscreen-only") {
    kind = ItemKind::window_mode;
    s.window_mode = false;
    return true;
  }
  if (item == "software-cursor") {
    kind = ItemKind::cursor;
    s.software_cursor = true;
    return true;
  }
  if (item == "no-direct") {
    kind = ItemKind::direct;
    s.direct = false;
    return true;
  }
  if (item == "no-retrace") {
    kind = ItemKind::retrace;
    s.retrace = false;
    if (flags)
      flags->timing_item = item;
    return true;
  }
  // A bare "hz" has no number to judge, so it falls through to the unknown-item error.
  if (item.size() > 2 && item.compare(item.size() - 2, 2, "hz") == 0) {
    kind = ItemKind::rate;
    double rate = 0;
    if (!parse_rate(item.substr(0, item.size() - 2), rate)) {
      why = "bad rate " + quoted(item) + " (1hz to " + std::to_string(kMaxRate) +
            "hz, such as 59.94hz)";
      return false;
    }
    s.rate_hz = rate;
    if (flags) {
      flags->rate_given = true;
      flags->timing_item = item;
    }
    return true;
  }
  // Only digits and x count as an attempted size; other words containing an x end as unknown
  // items. "800x" and "800x600x2" get the size error, since what follows the first x is not a
  // plain number.
  const size_t x = item.find('x');
  if (x != std::string::npos && x > 0 &&
      item.find_first_not_of("0123456789x") == std::string::npos) {
    kind = ItemKind::size;
    int64_t w = 0, h = 0;
    if (!parse_count(item.substr(0, x), kMaxSide, w) ||
        !parse_count(item.substr(x + 1), kMaxSide, h)) {
      why = "bad size " + quoted(item) + " (each side 1 to " + std::to_string(kMaxSide) + ")";
      return false;
    }
    s.width = static_cast<int32>(w);
    s.height = static_cast<int32>(h);
    if (flags)
      flags->size_given = true;
    return true;
  }
  why = "unknown item " + quoted(item);
  return false;
}

bool parse_screen(const char* text, ScreenSettings& settings, Settings* flags, std::string& error) {
  // Items change this copy, so a bad item late in the list leaves the caller's screen settings as
  // they were.
  ScreenSettings s = settings;
  std::stringstream items(text);
  std::string item;
  bool any = false;
  // Two items of one kind contradict each other, or one is a slip: neither wins.
  std::string seen[static_cast<size_t>(ItemKind::count)];
  while (std::getline(items, item, ',')) {
    std::string why;
    item = token(item);
    // Stray commas are harmless: "800x600,,60hz" reads as two items. A list with nothing but
    // commas and spaces is refused after the loop.
    if (item.empty())
      continue;
    any = true;
    ItemKind kind = ItemKind::count;
    if (parse_item(item, s, flags, kind, why)) {
      // An empty string means the kind has not been seen, as empty items never get this far. With
      // "800x600,640x480" the second size parses, finds "800x600" here and becomes an error;
      // repeating the same item does too.
      std::string& first = seen[static_cast<size_t>(kind)];
      if (first.empty()) {
        first = item;
        continue;
      }
      why = std::string("more than one ") + kItemNouns[static_cast<size_t>(kind)] + ": " +
            quoted(first) + " and " + quoted(item);
    }
    error = std::string("ZELVO_SCREEN: ") + why + "; " + screen_expects();
    return false;
  }
  if (!any) {
    error = std::string("ZELVO_SCREEN: empty; ") + screen_expects();
    return false;
  }
  settings = s;
  return true;
}

}  // namespace

std::string quoted(const std::string& value) {
  size_t length = value.size();
  if (length > kMaxQuoted) {
    length = kMaxQuoted;
    // Steps back while the first byte to be dropped is a UTF-8 continuation byte (10xxxxxx). If a
    // two-byte character fills bytes 59 and 60, the length goes from 60 to 59 and the whole
    // character is left out.
    while (length > 0 && (static_cast<unsigned char>(value[length]) & 0xC0) == 0x80)
      --length;
  }
  std::string text = value.substr(0, length);
  for (char& c : text) {
    // The cast keeps UTF-8 bytes from 0x80 up out of the control range where char is signed.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      c = '?';
  }
  return "'" + text + (length < value.size() ? "..." : "") + "'";
}

bool parse_screen_setting(const char* text, ScreenSettings& settings, std::string& error) {
  // Null is treated like an empty text and so gives the "empty" error.
  return parse_screen(text ? text : "", settings, nullptr, error);
}

// Values are stored as each variable passes, so after a failure `settings` may be partly filled.
// Unset variables keep what the caller put there, and empty ones do too, apart from ZELVO_SNAPSHOT
// and ZELVO_VERBOSE.
bool read_settings(Settings& settings, std::string& error) {
  if (const char* display = std::getenv("ZELVO_DISPLAY"); display && *display) {
    if (find_display(token(display)) == nullptr) {
      error = "ZELVO_DISPLAY: unknown display " + quoted(display) + "; expected " + display_names();
      return false;
    }
    settings.display = token(display);
  }
  if (const char* screen = std::getenv("ZELVO_SCREEN"); screen && *screen) {
    if (!parse_screen(screen, settings.screen, &settings, error))
      return false;
    settings.screen_given = true;
  }
  if (const char* quit = std::getenv("ZELVO_QUIT_AFTER"); quit && *quit) {
    int64_t n = 0;
    // Bounded by 2^40, so the cast to uint64_t below loses nothing.
    if (!parse_count(trimmed(quit), int64_t{1} << 40, n)) {
      error = "ZELVO_QUIT_AFTER: bad value " + quoted(quit) +
              "; expected a number of retraces, 1 or more";
      return false;
    }
    settings.quit_after = static_cast<uint64_t>(n);
  }
  if (const char* snapshot = std::getenv("ZELVO_SNAPSHOT")) {
    if (!*snapshot) {
      error = "ZELVO_SNAPSHOT: empty; expected the path of a PNG file to write";
      return false;
    }
    std::string why;
    // Tried now so that an unusable path fails at the start, not when the picture is due. The path
    // is not trimmed, as spaces can be part of a file name.
    if (!check_snapshot_path(snapshot, why)) {
      error = "ZELVO_SNAPSHOT: " + why +
              "; expected the path of a PNG file (a regular file or a new name) in a folder that "
              "can be written";
      return false;
    }
    settings.snapshot = snapshot;
  }
  if (const char* deadline = std::getenv("ZELVO_HOOK_DEADLINE"); deadline && *deadline) {
    const std::string text = trimmed(deadline);
    char* end = nullptr;
    const double seconds = std::strtod(text.c_str(), &end);
    // The range test is negated as a whole so that "nan", which strtod accepts, is refused: every
    // comparison with it is false. The test of `end` refuses trailing text such as "5s".
    if (text.empty() || *end != '\0' || !(seconds >= kMinDeadline && seconds <= kMaxDeadline)) {
      error = "ZELVO_HOOK_DEADLINE: bad value " + quoted(deadline) +
              "; expected seconds from 0.001 to 86400 (such as 0.5)";
      return false;
    }
    // Seconds become whole microseconds, the rest cut off: 0.5 gives 500000.
    settings.hook_deadline_us = static_cast<int64_t>(seconds * 1e6);
  }
  if (const char* verbose = std::getenv("ZELVO_VERBOSE"))
    settings.verbose = trimmed(verbose) == "1";
  return true;
}

}  // namespace standin
