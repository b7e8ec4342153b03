// Built where SDL2 is not found: the sdl display's entry, never available.
#include "server/server_display.h"

namespace standin {

const DisplayEntry kSdlDisplay = {
    "sdl", true,
    [](std::string& why) {
      why = "this build has no sdl display";
      return false;
    },
    [](Server&, Settings&, std::string&) -> std::unique_ptr<Display> { return nullptr; }};

}  // namespace standin
