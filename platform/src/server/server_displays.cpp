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

// A display with timing of its own cannot serve a screen whose rate or retrace the settings
// name: it would report a rate its frames do not come at.
bool timing_refused(const DisplayEntry& entry, const Settings& settings, std::string& error) {
  if (!entry.own_timing || settings.timing_item.empty())
    return false;
  error = "ZELVO_SCREEN: " + quoted(settings.timing_item) + " is not taken by the " + entry.name +
          " display, whose rate and retrace are the host's";
  return true;
}

std::unique_ptr<Display> open_display(Server& server, Settings& settings, std::string& error) {
  if (!settings.display.empty()) {
    const DisplayEntry* entry = find_display(settings.display);
    if (entry && timing_refused(*entry, settings, error))
      return nullptr;
    std::string why = "no such display";
    std::unique_ptr<Display> display = entry ? create(*entry, server, settings, why) : nullptr;
    if (!display)
      error = "ZELVO_DISPLAY=" + settings.display + ": cannot open the display: " + why;
    return display;
  }
  std::string why;
  for (const DisplayEntry* entry : kDisplays) {
    if (!entry->automatic || timing_refused(*entry, settings, why))
      continue;
    if (std::unique_ptr<Display> display = create(*entry, server, settings, why))
      return display;
  }
  error = "no display can be opened (" + why + "); to run without one, set ZELVO_DISPLAY=headless";
  return nullptr;
}

}  // namespace standin
