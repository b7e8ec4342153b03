// A cursor: the picture shown at the pointer, by the platform's id.
#pragma once

#include <SupportDefs.h>

enum BCursorID : uint32 {
  B_CURSOR_ID_SYSTEM_DEFAULT = 1,
  B_CURSOR_ID_NO_CURSOR = 12,  // shows nothing
};

class BCursor {
 public:
  // Every id but B_CURSOR_ID_NO_CURSOR shows the stand-in's one arrow.
  BCursor(BCursorID id);  // NOLINT: implicit, as the platform declares it
  BCursor(const BCursor& other) = default;
  virtual ~BCursor();
  BCursor& operator=(const BCursor& other) = default;

  status_t InitCheck() const;
  bool operator==(const BCursor& other) const;
  bool operator!=(const BCursor& other) const;

 private:
  friend class BView;
  BCursorID fID;
};
