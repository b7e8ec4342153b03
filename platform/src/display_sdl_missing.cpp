// Built where SDL2 is not found: only the headless display exists.
#include "display.h"

namespace standin {

bool sdl_display_available() { return false; }

std::unique_ptr<Display> make_sdl_display(Server&, Settings&, std::string& error) {
  error = "this build has no sdl display";
  return nullptr;
}

}  // namespace standin
