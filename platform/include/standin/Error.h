// The exception the stand-in throws when the display cannot be opened or a setting is bad.
#pragma once

#include <stdexcept>

namespace standin {

class display_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace standin
