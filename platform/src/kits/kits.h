// What the kit classes share: the one server they are built on.
#pragma once

#include "server/server.h"

namespace standin {

inline Server& server() {
  return Server::get();
}

}  // namespace standin
