// The table of displays: which one the settings name, and which one opens when they name
// none. There is no silent fallback: an automatic display that cannot open is a failure
// that says how to run without one.
#include "server/server_display.h"

namespace standin {

namespace {

const DisplayEntry* const kDisplays[] = {&kSdlDisplay, &kHeadlessDisplay};

std::unique_ptr<Display> create(const DisplayEntry& entry, Server& server, Settings& settings,
                                std::string& error) {
  if (!entry.available(error))
    return nullptr;
  return entry.create(server, settings, error);
}

}  // namespace

const DisplayEntry* find_display(const std::string& name) {
  for (const DisplayEntry* entry : kDisplays) {
    if (name == entry->name)
      return entry;
  }
  return nullptr;
}

std::string display_names() {
  std::string names;
  const size_t count = sizeof kDisplays / sizeof kDisplays[0];
  for (size_t i = 0; i < count; ++i) {
    if (i > 0)
      names += i + 1 == count ? " or " : ", ";
    names += kDisplays[i]->name;
  }
  return names;
}

// A setting the display that could open does not take is a bad setting: it fails the
// opening as one, and no other display stands in.
std::unique_ptr<Display> open_display(Server& server, Settings& settings, std::string& error) {
  if (!settings.display.empty()) {
    const DisplayEntry* entry = find_display(settings.display);
    std::string why = "no such display";
    std::unique_ptr<Display> display = entry ? create(*entry, server, settings, why) : nullptr;
    if (!display) {
      error = !settings.refused.empty()
                  ? settings.refused
                  : "ZELVO_DISPLAY=" + settings.display + ": cannot open the display: " + why;
    }
    return display;
  }
  std::string why;
  for (const DisplayEntry* entry : kDisplays) {
    if (!entry->automatic)
      continue;
    if (std::unique_ptr<Display> display = create(*entry, server, settings, why))
      return display;
    if (!settings.refused.empty()) {
      error = settings.refused;
      return nullptr;
    }
  }
  error = "no display can be opened (" + why + "); to run without one, set ZELVO_DISPLAY=headless";
  return nullptr;
}

}  // namespace standin
