// A message: only its 32-bit `what` code is carried.
#pragma once

#include <AppDefs.h>
#include <SupportDefs.h>

class BMessage {
 public:
  uint32 what = 0;

  BMessage() = default;
  explicit BMessage(uint32 code) : what(code) {}
  BMessage(const BMessage&) = default;
  BMessage& operator=(const BMessage&) = default;
  virtual ~BMessage() = default;
};
